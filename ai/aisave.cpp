// The controller's block of a saved game: one walk of its fields for writing and reading.
#include <array>

#include "ai/aicontroller.h"
#include "world/save/worldarchive.h"

namespace {

// Passes the value as two 32-bit halves, low first, and rebuilds it after both calls, so one body
// serves writing and reading. The value 0x0000000100000002 goes through as 2, then 1.
void Io64(ImageIo& io, LONGLONG& v) {
    auto low = static_cast<DWORD>(static_cast<ULONGLONG>(v));
    auto high = static_cast<DWORD>(static_cast<ULONGLONG>(v) >> 32);
    io.Io(low);
    io.Io(high);
    v = static_cast<LONGLONG>(static_cast<ULONGLONG>(high) << 32 | low);
}

void Walk(ImageIo& io, CPhaseTimer& t) {
    Io64(io, t.startCount);
    Io64(io, t.stopCount);
    Io64(io, t.frequency);
    io.Io(t.elapsedCounts);
    io.Io(t.elapsedMilliseconds);
    io.Io(t.countsPerMillisecond);
    // These four bytes belong to the layout though no field backs them; without them the fields
    // that follow would sit at the wrong place.
    io.Pad(4);
    Io64(io, t.elapsedMicroseconds);
}

void Walk(ImageIo& io, RelationTable& r) {
    io.Io(r.computerTowardHuman);
    io.Io(r.humanTowardComputer);
    io.Io(r.computerTowardComputer);
    io.Io(r.humanTowardHuman);
    io.Pad(4); // the owner's place, without meaning in the file
    for (BYTE& cell : r.cells)
        io.Io(cell);
}

} // namespace

// The order of these calls is the saved layout in both directions: moving or resizing one item
// shifts all that follow it.
void CAiController::WalkSavedState(ImageIo& io) {
    for (int& v : m_variables)
        io.Io(v);
    for (BYTE& fired : m_fired)
        io.Io(fired);
    Walk(io, m_turnTimer);
    for (BYTE& b : m_spareBlock)
        io.Io(b);
    Walk(io, m_relations);
    for (BYTE& b : m_savedBytes)
        io.Io(b);
    io.Io(m_turnCount);
    io.Io(m_tallies.complete);
    io.Io(m_tallies.third);
    io.Io(m_tallies.failed);
    io.Finish();
}

// Loading fills the image before the walk copies it into the fields; storing walks first and
// writes the filled image afterwards.
void CAiController::SerializeState(CWorldArchive& ar) {
    std::array<BYTE, kSavedStateSize> image{};
    if (ar.IsLoading())
        ar.ReadExact(image.data(), static_cast<UINT>(image.size()));
    ImageIo io(image, ar.IsStoring());
    WalkSavedState(io);
    if (ar.IsStoring())
        ar.Write(image.data(), static_cast<UINT>(image.size()));
}

void CAiController::RelinkState(CWorldArchive& /*ar*/) {}
