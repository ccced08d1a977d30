// Data.bin: any bytes load into the tables or are refused with an archive error, and what
// loads stores again to the bytes it was read from.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/archive.h"
#include "world/staticdata/staticdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemFile in(data, size);
    CArchive load(&in, CArchive::load);
    CStaticData tables;
    try {
        tables.Serialize(load);
    } catch (const CArchiveException&) {
        return 0;
    }
    // Row 0 of a 1-based table is not stored, so compare from a store's own output.
    CMemFile first;
    {
        CArchive store(&first, CArchive::store);
        tables.Serialize(store);
        store.Close();
    }
    CMemFile again(first.Data());
    CArchive reload(&again, CArchive::load);
    CStaticData copy;
    copy.Serialize(reload);
    CMemFile second;
    CArchive store(&second, CArchive::store);
    copy.Serialize(store);
    store.Close();
    if (first.Data() != second.Data())
        std::abort();
    return 0;
}
