/*
 * Sets up player entries with 32 zeroed relation words and cuts each name set through SetName at
 * its first zero, then at 31 characters, so Name() gives back everything that was kept.
 */
#include "host/mapfile/playerentry.h"

// No serialisation: the schema that marks a class that is never written.
const CRuntimeClass CPlayer::Class = RuntimeClassOf<CPlayer, CObject>("CPlayer", 0xFFFF);

CPlayer::CPlayer() : relations(DefaultRelationCount, 0) {}

CPlayer::CPlayer(int index_, int colour_)
    : index(index_), colour(colour_), relations(DefaultRelationCount, 0), m_name("NoName") {}

CPlayer::~CPlayer() = default;

void CPlayer::SetName(std::string_view name) {
    const size_t end = name.find('\0');
    if (end != std::string_view::npos)
        name = name.substr(0, end);
    m_name.assign(name.substr(0, MaxNameLength));
}

std::string CPlayer::Dump() const {
    return GetRuntimeClass().className;
}
