// The campaign's block of a saved game read from any bytes: it is refused with a reason or
// read whole; what was read is written back as the very bytes it took, and a campaign that
// takes it gives the same block again.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "campaign/state/campaign.h"
#include "campaign/state/campaignblock.h"

namespace {

void Check(bool holds) {
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const BYTE> bytes(data, size);
    CCampaignBlock block;
    size_t used = 0;
    std::string error;
    if (!ParseCampaignBlock(bytes, &block, &used, &error)) {
        Check(!error.empty());
        return 0;
    }
    Check(used <= size);
    Check(block.mercenaryCounts.size() == kMercenaryKinds);
    Check(block.hired.size() == kMercenaryKinds);
    for (const CMapPictureBlock& p : block.mapPictures)
        Check(p.fileName.size() <= kMapPictureNameLength);
    const std::vector<BYTE> again = CampaignBlockBytes(block);
    Check(again == std::vector<BYTE>(data, data + used));

    static CCampaign campaign;
    campaign.ApplyBlock(block);
    Check(campaign.Block() == block);
    return 0;
}
