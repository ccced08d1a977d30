/*
 * Drops holds on anchors; a null anchor, from a reference never set, is passed over.
 */
#include "world/core/ref.h"

namespace world_detail {

void Release(Anchor* a) {
    if (a && --a->count == 0)
        delete a;
}

} // namespace world_detail
