#include "battle/gameobject.h"

#include "battle/battleview.h"
#include "shell/mainwindow.h"

// No serialisation: the schema of a class that is never written.
const CRuntimeClass CGameObject::Class = {"CGameObject", static_cast<int>(sizeof(CGameObject)),
                                          0xFFFF, nullptr, &CObject::Class};

CGameObject::CGameObject() {
    if (CMainWindow* window = GetMainWindow())
        view = dynamic_cast<CBattleView*>(window->BattleView);
}

CGameObject::~CGameObject() = default;

std::string CGameObject::Dump() const {
    return GetRuntimeClass().className;
}

void CGameObject::SetSelected(int on) {
    selected = on;
    dirty = 1;
}

int CGameObject::Tick() {
    CheckReveal();
    return 1;
}
