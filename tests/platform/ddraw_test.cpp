/*
 * Checks the display device and its surfaces against a headless video backend that records what it
 * is asked to show. A test builds a Device, takes surfaces from it, draws through Lock and Unlock
 * or WriteRect and WriteRects, then compares the stored pixels and the backend's count and
 * rectangles of updates. A primary surface can be had only after a cooperative level is set, so
 * tests that use one set it first. PatternSource supplies the pixels to write and PixelOf reads
 * them back, both stepping by a row pitch that may exceed the visible width. Faults such as lost
 * surfaces and busy locks are switched on through the device itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ddraw.h"

namespace {

using platform::CHeadlessVideo;
using platform::HeadlessVideoOptions;

// Keeps a plain pointer to the backend beside the device that owns it, so a test can read the
// backend's records. The pointer dies with the device: after device.reset() video must not be
// used.
struct Device {
    CHeadlessVideo* video;
    std::unique_ptr<CDisplayDevice> device;

    explicit Device(HeadlessVideoOptions options = {}, DWORD w = 640, DWORD h = 480) {
        auto backend = std::make_unique<CHeadlessVideo>(options);
        // Taken before the move below, which leaves backend empty.
        video = backend.get();
        device = std::make_unique<CDisplayDevice>(std::move(backend), w, h);
    }

    // Asks for the screen surface, which has no size of its own in the request and takes that of
    // the current mode. A cooperative level must be set before the call, and no other primary may
    // be alive. A failure is reported with EXPECT, so the test goes on with whatever the call left
    // in s.
    std::unique_ptr<CDisplaySurface> Primary() {
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS;
        desc.dwCaps = DDSCAPS_PRIMARYSURFACE;
        std::unique_ptr<CDisplaySurface> s;
        EXPECT_EQ(device->CreateSurface(desc, &s), DD_OK);
        return s;
    }

    // Asks for a surface of w by h pixels in system memory. Unlike Primary it works before any
    // cooperative level is set.
    std::unique_ptr<CDisplaySurface> Offscreen(DWORD w, DWORD h) {
        DDSURFACEDESC desc;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.dwWidth = w;
        desc.dwHeight = h;
        desc.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        std::unique_ptr<CDisplaySurface> s;
        EXPECT_EQ(device->CreateSurface(desc, &s), DD_OK);
        return s;
    }
};

TEST(DisplayDevice, LockDescribesTheSurfaceAndDoesNotNest) {
    HeadlessVideoOptions options;
    // Padding is added to each row's bytes: 100 pixels of 2 bytes and 12 more give the pitch of
    // 212 expected below.
    options.pitchPadding = 12;
    Device d(options);
    auto s = d.Offscreen(100, 30);
    ASSERT_TRUE(s);

    DDSURFACEDESC desc;
    ASSERT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(desc.dwWidth, 100u);
    EXPECT_EQ(desc.dwHeight, 30u);
    EXPECT_EQ(desc.lPitch, 212);
    EXPECT_EQ(desc.lpSurface, s->Pixels());
    EXPECT_EQ(desc.ddpfPixelFormat.dwRBitMask, 0xF800u);
    DDSURFACEDESC again;
    // The refused second lock leaves the first one in force and does not count: one Unlock
    // releases the surface and the next finds nothing locked.
    EXPECT_EQ(s->Lock(nullptr, &again, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    EXPECT_EQ(s->Unlock(desc.lpSurface), DD_OK);
    EXPECT_EQ(s->Unlock(desc.lpSurface), DDERR_NOTLOCKED);

    const RECT inside = {10, 5, 20, 6};
    ASSERT_EQ(s->Lock(&inside, &desc, DDLOCK_WAIT), DD_OK);
    // Locking a rectangle returns the address of its top left pixel, not of the surface: 5 rows of
    // 212 bytes, then 10 pixels of 2 bytes, which makes 1080 bytes in.
    EXPECT_EQ(static_cast<BYTE*>(desc.lpSurface), s->Pixels() + 5 * 212 + 20);
    s->Unlock(desc.lpSurface);
    // The right edge is exclusive, so 100 would still fit this surface and 101 is one pixel too
    // far.
    const RECT outside = {90, 0, 101, 1};
    EXPECT_EQ(s->Lock(&outside, &desc, DDLOCK_WAIT), DDERR_INVALIDRECT);
}

TEST(DisplayDevice, PrimaryNeedsALevelAndIsSingle) {
    Device d;
    DDSURFACEDESC desc;
    desc.dwFlags = DDSD_CAPS;
    desc.dwCaps = DDSCAPS_PRIMARYSURFACE;
    std::unique_ptr<CDisplaySurface> s;
    EXPECT_EQ(d.device->CreateSurface(desc, &s), DDERR_NOCOOPERATIVELEVELSET);
    ASSERT_EQ(d.device->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
    auto primary = d.Primary();
    ASSERT_TRUE(primary);
    EXPECT_EQ(primary->Width(), 640u);
    EXPECT_FALSE(primary->IsFullScreen());
    EXPECT_EQ(d.device->CreateSurface(desc, &s), DDERR_PRIMARYSURFACEALREADYEXISTS);
    // Destroying the primary frees its place, so the next request succeeds where the one above was
    // refused.
    primary.reset();
    EXPECT_TRUE(d.Primary());
}

TEST(DisplayDevice, UnlockingThePrimaryShowsWhatChanged) {
    Device d;
    d.device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    auto primary = d.Primary();
    DDSURFACEDESC desc;

    // With no MarkDirty between Lock and Unlock the whole surface counts as changed and is shown.
    primary->Lock(nullptr, &desc, DDLOCK_WAIT);
    primary->Unlock(desc.lpSurface);
    EXPECT_EQ(d.video->ShowCount(), 1);
    EXPECT_EQ(d.video->LastShown(), CRect(0, 0, 640, 480));

    primary->Lock(nullptr, &desc, DDLOCK_WAIT);
    // The marked rectangles are joined into one box and cut to the surface: the two reach from
    // (10, 10) to (700, 500), which leaves (10, 10) to (640, 480).
    primary->MarkDirty(CRect(10, 10, 20, 20));
    primary->MarkDirty(CRect(600, 470, 700, 500));
    primary->Unlock(desc.lpSurface);
    EXPECT_EQ(d.video->ShowCount(), 2);
    EXPECT_EQ(d.video->LastShown(), CRect(10, 10, 640, 480));

    // Off-screen surfaces show nothing.
    auto back = d.Offscreen(640, 481);
    back->Lock(nullptr, &desc, DDLOCK_WAIT);
    back->Unlock(desc.lpSurface);
    EXPECT_EQ(d.video->ShowCount(), 2);
}

// The 16-bit pixel (x, y) of a surface.
WORD PixelOf(const CDisplaySurface& s, LONG x, LONG y) {
    WORD p;
    // Rows lie Pitch() bytes apart, padding included, so y is multiplied by the pitch and not by
    // the width. Copying the two bytes avoids reading through a cast pointer.
    std::memcpy(&p, s.Pixels() + size_t(y) * size_t(s.Pitch()) + size_t(x) * 2, 2);
    return p;
}

// A picture of `rows` rows of `pitch` bytes filled with a pattern, read by pixel.
struct PatternSource {
    PatternSource(LONG pitch, LONG rows) : pitch(pitch), bytes(size_t(pitch) * size_t(rows)) {
        // Neighbouring bytes differ by 7 (1, 8, 15 and so on, modulo 256), so the two bytes of a
        // pixel are never both zero. That lets a test tell a written pixel from an untouched one,
        // which reads 0.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = BYTE(i * 7 + 1);
    }
    WORD Pixel(LONG x, LONG y) const {
        WORD p;
        std::memcpy(&p, &bytes[size_t(y) * size_t(pitch) + size_t(x) * 2], 2);
        return p;
    }
    const BYTE* data() const { return bytes.data(); }
    LONG pitch;
    std::vector<BYTE> bytes;
};

TEST(DisplayDevice, WritingARectangleCopiesItsRowsAndShowsThemOnThePrimary) {
    HeadlessVideoOptions options;
    // Gives the surfaces a pitch of 1286 bytes against the source's 88, so a copy that used one
    // pitch for both sides would land in the wrong places.
    options.pitchPadding = 6;
    Device d(options);
    d.device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    auto primary = d.Primary();
    auto back = d.Offscreen(640, 480);
    // A source of other rows than the surfaces': 40 pixels and 8 bytes more a row.
    const LONG pitch = 88;
    const PatternSource source(pitch, 30);
    auto sourcePixel = [&](LONG x, LONG y) { return source.Pixel(x, y); };

    const CRect rect(100, 200, 140, 230);
    for (CDisplaySurface* s : {primary.get(), back.get()}) {
        // The source pointer stands for the rectangle's own top left corner: source pixel (0, 0)
        // goes to (100, 200).
        ASSERT_EQ(s->WriteRect(rect, source.data(), pitch), DD_OK);
        // The four corners inside the rectangle. Right and bottom are exclusive, so the last
        // column is 139 and the last row 229.
        for (const auto& [x, y] : {std::pair{100, 200}, {139, 200}, {100, 229}, {139, 229}})
            EXPECT_EQ(PixelOf(*s, x, y), sourcePixel(x - 100, y - 200)) << x << "," << y;
        for (const auto& [x, y] : {std::pair{99, 200}, {140, 200}, {100, 199}, {100, 230}})
            EXPECT_EQ(PixelOf(*s, x, y), 0) << "outside " << x << "," << y;
    }
    EXPECT_EQ(d.video->ShowCount(), 1) << "only the primary shows";
    EXPECT_EQ(d.video->LastShown(), rect);

    // Rows of the surface itself, moved down a row: as memmove would.
    ASSERT_EQ(back->WriteRect(CRect(100, 201, 140, 231), back->Pixels() + 200 * back->Pitch() + 200,
                              back->Pitch()),
              DD_OK);
    // Source and target overlap by 29 rows. Copying from the top down would overwrite each row
    // before it was read and repeat row 200 all the way; the last row holding source row 29 proves
    // that did not happen.
    EXPECT_EQ(PixelOf(*back, 100, 230), sourcePixel(0, 29));
    EXPECT_EQ(PixelOf(*back, 139, 201), sourcePixel(39, 0));

    // What refuses a lock refuses a write, and nothing is written or shown.
    DDSURFACEDESC desc;
    ASSERT_EQ(primary->Lock(nullptr, &desc, DDLOCK_WAIT), DD_OK);
    EXPECT_EQ(primary->WriteRect(rect, source.data(), pitch), DDERR_SURFACEBUSY);
    primary->Unlock(desc.lpSurface);
    // Read after the Unlock above, since unlocking the primary shows it and raises the count.
    const int shown = d.video->ShowCount();
    // One rectangle is empty, the others leave the surface by the left, right and bottom edge. An
    // empty one is refused, not taken as nothing to do.
    for (const CRect& bad :
         {CRect(0, 0, 0, 10), CRect(-1, 0, 10, 10), CRect(630, 0, 641, 10), CRect(0, 470, 10, 481)})
        EXPECT_EQ(primary->WriteRect(bad, source.data(), pitch), DDERR_INVALIDRECT);
    EXPECT_EQ(primary->WriteRect(rect, nullptr, pitch), DDERR_INVALIDPARAMS);
    d.device->SetLockFault(DDERR_SURFACEBUSY);
    EXPECT_EQ(primary->WriteRect(rect, source.data(), pitch), DDERR_SURFACEBUSY);
    // The fault stays until it is cleared, so without this the next write would answer busy
    // instead of lost.
    d.device->SetLockFault(DD_OK);
    d.device->LoseSurfaces();
    EXPECT_EQ(primary->WriteRect(rect, source.data(), pitch), DDERR_SURFACELOST);
    EXPECT_EQ(d.video->ShowCount(), shown);
}

// Several rectangles written at once are shown in one update of the screen, each alone: the
// pixels between them are neither copied nor shown. With onlyChanges each keeps only its rows
// from the first to the last that changed, and one without a change is left out.
TEST(DisplayDevice, WritingSeveralRectanglesShowsThemInOneUpdate) {
    Device d;
    d.device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    auto primary = d.Primary();
    // A picture over the whole screen, of other rows than the primary's.
    const LONG pitch = 640 * 2 + 16;
    PatternSource source(pitch, 480);
    auto sourcePixel = [&](LONG x, LONG y) { return source.Pixel(x, y); };
    const CRect all(0, 0, 640, 480);
    // Fills the surface with the first pattern and accounts for the first of the updates counted
    // below.
    ASSERT_EQ(primary->WriteRects(&all, 1, source.data(), pitch), DD_OK);
    // The patterns i * 7 + 1 and i * 5 + 3 agree only where i is 1 modulo 128, never in two bytes
    // running. So every pixel now differs from the surface, and both rectangles below change over
    // their full area.
    for (size_t i = 0; i < source.bytes.size(); ++i)
        source.bytes[i] = BYTE(i * 5 + 3);

    const CRect rects[] = {CRect(10, 20, 50, 40), CRect(500, 400, 560, 420)};
    const LONGLONG pixels = d.video->ShownPixels();
    // Here the source is laid out like the surface: the rectangle at (500, 400) is read from
    // source pixel (500, 400), whereas WriteRect reads its rectangle from the pointer's first byte
    // on.
    ASSERT_EQ(primary->WriteRects(rects, 2, source.data(), pitch, true), DD_OK);
    EXPECT_EQ(d.video->ShowCount(), 2);
    EXPECT_EQ(d.video->LastShownRects(), std::vector<CRect>(rects, rects + 2));
    // LastShown gives the box round all rectangles of the update, while LastShownRects lists them
    // one by one.
    EXPECT_EQ(d.video->LastShown(), CRect(10, 20, 560, 420));
    // The total only grows, so the difference is this update's share: 800 and 1200 pixels, far
    // below the 220000 of the box round both.
    EXPECT_EQ(d.video->ShownPixels() - pixels, 40 * 20 + 60 * 20);
    for (const auto& [x, y] : {std::pair{10, 20}, {49, 39}, {500, 400}, {559, 419}})
        EXPECT_EQ(PixelOf(*primary, x, y), sourcePixel(x, y)) << x << "," << y;
    // Between them the primary keeps the picture it had.
    for (const auto& [x, y] : {std::pair{50, 20}, {300, 300}, {499, 419}, {10, 40}})
        EXPECT_NE(PixelOf(*primary, x, y), sourcePixel(x, y)) << "between " << x << "," << y;

    // One pixel of the first changes, nothing of the second; then two pixels of a row and one
    // of a row below, on the rectangle's edges.
    source.bytes[size_t(25) * pitch + 30 * 2] ^= 0xFF;
    ASSERT_EQ(primary->WriteRects(rects, 2, source.data(), pitch, true), DD_OK);
    EXPECT_EQ(d.video->ShowCount(), 3);
    // A single changed pixel gives a box one pixel wide and high, and the second rectangle, being
    // unchanged, is missing from the list.
    EXPECT_EQ(d.video->LastShownRects(), std::vector<CRect>{CRect(30, 25, 31, 26)});
    EXPECT_EQ(PixelOf(*primary, 30, 25), sourcePixel(30, 25));
    source.bytes[size_t(21) * pitch + 10 * 2] ^= 0xFF;
    // The odd offset reaches the second byte of pixel (35, 21); a single flipped bit there must
    // count as a change.
    source.bytes[size_t(21) * pitch + 35 * 2 + 1] ^= 0x01;
    source.bytes[size_t(39) * pitch + 49 * 2 + 1] ^= 0x80;
    ASSERT_EQ(primary->WriteRects(rects, 2, source.data(), pitch, true), DD_OK);
    EXPECT_EQ(d.video->ShowCount(), 4);
    // The changes at (10, 21), (35, 21) and (49, 39) span columns 10 to 49 and rows 21 to 39, and
    // the exclusive edges add one to the last of each.
    EXPECT_EQ(d.video->LastShownRects(), std::vector<CRect>{CRect(10, 21, 50, 40)});
    for (const auto& [x, y] : {std::pair{10, 21}, {35, 21}, {49, 39}})
        EXPECT_EQ(PixelOf(*primary, x, y), sourcePixel(x, y)) << x << "," << y;
    EXPECT_EQ(PixelOf(*primary, 30, 25), sourcePixel(30, 25));
    ASSERT_EQ(primary->WriteRects(rects, 2, source.data(), pitch, true), DD_OK);
    EXPECT_EQ(d.video->ShowCount(), 4) << "nothing changed";

    // One rectangle outside the surface refuses the whole write.
    source.bytes[size_t(30) * pitch + 20 * 2] ^= 0xFF;
    const CRect bad[] = {CRect(10, 20, 50, 40), CRect(630, 0, 641, 10)};
    EXPECT_EQ(primary->WriteRects(bad, 2, source.data(), pitch, true), DDERR_INVALIDRECT);
    EXPECT_EQ(d.video->ShowCount(), 4);
    // The valid rectangle comes first and holds a changed pixel at (20, 30), yet it stays
    // unwritten.
    EXPECT_NE(PixelOf(*primary, 20, 30), sourcePixel(20, 30));
}

// With onlyChanges a rectangle shrinks to the box round the pixels that changed, whatever its
// width and wherever they lie: on its edges, a pixel from them, in rows between unchanged ones.
TEST(DisplayDevice, AWriteOfChangesShowsTheBoxRoundThem) {
    Device d;
    d.device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    auto primary = d.Primary();
    const LONG pitch = 640 * 2;
    PatternSource source(pitch, 480);
    const CRect all(0, 0, 640, 480);
    // Makes the surface equal to the source, so that afterwards the flipped pixels are the sole
    // differences.
    ASSERT_EQ(primary->WriteRects(&all, 1, source.data(), pitch), DD_OK);
    // A rectangle to write and the pixels to change in it first, given in surface coordinates and
    // lying inside the rectangle.
    struct Case {
        CRect rect;
        std::vector<std::pair<LONG, LONG>> changes;
    };
    const Case cases[] = {
        {CRect(100, 100, 107, 110), {{103, 104}}},
        {CRect(100, 100, 107, 110), {{100, 100}, {106, 109}}},
        {CRect(100, 100, 140, 110), {{101, 101}, {138, 108}}},
        {CRect(100, 100, 140, 110), {{104, 105}, {105, 105}}},
        {CRect(100, 100, 140, 110), {{135, 101}, {103, 108}, {120, 104}}},
        {CRect(0, 0, 640, 480), {{3, 200}, {636, 201}, {300, 479}}},
        {CRect(200, 300, 201, 320), {{200, 310}}},
        {CRect(200, 300, 233, 301), {{229, 300}, {204, 300}}},
        {CRect(100, 100, 140, 110), {{120, 101}, {139, 105}, {100, 106}, {121, 108}}},
        {CRect(300, 100, 337, 110), {{318, 100}, {305, 103}, {331, 104}, {317, 109}}},
    };
    for (const Case& c : cases) {
        // The box starts inside out, with left at the rectangle's right edge and so on, so the
        // first change sets all four sides. Changes at (135, 101), (103, 108) and (120, 104) end
        // as (103, 101) to (136, 109).
        LONG left = c.rect.right, top = c.rect.bottom, right = c.rect.left,
             bottom = c.rect.top;
        for (const auto& [x, y] : c.changes) {
            // Even columns flip a bit in the pixel's first byte and odd columns in its second, so
            // differences in either byte are tried.
            source.bytes[size_t(y) * size_t(pitch) + size_t(x) * 2 + size_t(x & 1)] ^= 0x10;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
        const CRect box(left, top, right, bottom);
        // WriteRect expects the address of the rectangle's first pixel, so the offset of its
        // corner in the full picture is added here.
        const void* from = source.data() + size_t(c.rect.top) * size_t(pitch) +
                           size_t(c.rect.left) * 2;
        ASSERT_EQ(primary->WriteRect(c.rect, from, pitch, true), DD_OK);
        EXPECT_EQ(d.video->LastShown(), box) << "rectangle " << c.rect.left << "," << c.rect.top;
        for (const auto& [x, y] : c.changes)
            EXPECT_EQ(PixelOf(*primary, x, y), source.Pixel(x, y)) << x << "," << y;
    }
}

TEST(DisplayDevice, ModesNeedExclusiveLevelAndSixteenBits) {
    HeadlessVideoOptions options;
    options.desktopBits = 32;
    Device d(options);
    d.device->SetCooperativeLevel(nullptr, DDSCL_NORMAL);
    EXPECT_EQ(d.device->SetDisplayMode(800, 600, 16), DDERR_NOEXCLUSIVEMODE);
    auto desktop = d.Primary();
    DDPIXELFORMAT format;
    desktop->GetPixelFormat(&format);
    EXPECT_EQ(format.dwRGBBitCount, 32u);
    // In the 32-bit desktop format red lies wholly above the low 16 bits, so a 16-bit mask cannot
    // pass for it.
    EXPECT_EQ(format.dwRBitMask & 0xFFFF, 0u);
    // The desktop primary has to go before the next one is requested further down, as two cannot
    // exist together.
    desktop.reset();

    ASSERT_EQ(d.device->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // With the exclusive level in place the refusals come from the mode itself: first the depth of
    // 32 bits, then the width of 801.
    EXPECT_EQ(d.device->SetDisplayMode(800, 600, 32), DDERR_INVALIDMODE);
    EXPECT_EQ(d.device->SetDisplayMode(801, 600, 16), DDERR_INVALIDMODE);
    ASSERT_EQ(d.device->SetDisplayMode(800, 600, 16), DD_OK);
    auto primary = d.Primary();
    EXPECT_TRUE(primary->IsFullScreen());
    EXPECT_EQ(primary->Width(), 800u);
    EXPECT_TRUE(d.video->FullScreen());
    primary->GetPixelFormat(&format);
    EXPECT_EQ(format.dwRBitMask, 0xF800u);
}

TEST(DisplayDevice, LostSurfacesComeBackOnlyInTheirMode) {
    Device d;
    d.device->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    d.device->SetDisplayMode(640, 480, 16);
    auto primary = d.Primary();
    auto back = d.Offscreen(640, 481);

    // Leaving the mode loses the primary; it can't be restored on the desktop.
    d.device->RestoreDisplayMode();
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DD_OK);
    DDSURFACEDESC desc;
    EXPECT_EQ(primary->Lock(nullptr, &desc, DDLOCK_WAIT), DDERR_SURFACELOST);
    // A restore on the desktop fails although the size matches; after the mode is set again the
    // same surface comes back.
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    d.device->SetDisplayMode(640, 480, 16);
    EXPECT_EQ(primary->Restore(), DD_OK);
    EXPECT_EQ(primary->IsLost(), DD_OK);

    // The fault switches.
    d.device->LoseSurfaces();
    // Unlike leaving the mode, this loses the off-screen surface as well.
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    // The number counts restores that will fail: the first attempt is refused and the second
    // succeeds.
    d.device->FailRestores(1);
    EXPECT_NE(back->Restore(), DD_OK);
    EXPECT_EQ(back->Restore(), DD_OK);
    d.device->SetLockFault(DDERR_SURFACEBUSY);
    EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT), DDERR_SURFACEBUSY);
    d.device->SetLockFault(DD_OK);
    EXPECT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT), DD_OK);
    back->Unlock(desc.lpSurface);
}

TEST(DisplayDevice, SurfacesOutlivingTheirDeviceRefuseWork) {
    Device d;
    auto s = d.Offscreen(10, 10);
    // The surface is still alive here, so it has to notice that its device is gone and answer with
    // an error instead of reaching for it.
    d.device.reset();
    DDSURFACEDESC desc;
    EXPECT_EQ(s->Lock(nullptr, &desc, DDLOCK_WAIT), DDERR_INVALIDOBJECT);
    EXPECT_EQ(s->Restore(), DDERR_INVALIDOBJECT);
}

TEST(DisplayDevice, FormatsOfTheSixteenBitLayouts) {
    HeadlessVideoOptions options;
    options.format555 = true;
    Device d(options);
    auto s = d.Offscreen(4, 4);
    DDPIXELFORMAT f;
    s->GetPixelFormat(&f);
    EXPECT_EQ(f.dwRGBBitCount, 16u);
    // Five bits for each colour: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4, with the
    // top bit in no mask.
    EXPECT_EQ(f.dwRBitMask, 0x7C00u);
    EXPECT_EQ(f.dwGBitMask, 0x03E0u);
    EXPECT_EQ(f.dwBBitMask, 0x001Fu);
}

TEST(DisplayDevice, TheFactoryChoosesTheBackend) {
    std::unique_ptr<CDisplayDevice> device;
    ASSERT_EQ(DirectDrawCreate(640, 480, &device), DD_OK);
    EXPECT_NE(dynamic_cast<CHeadlessVideo*>(&device->Backend()), nullptr);

    // A factory that yields no backend makes creation fail. The device left from the first call
    // must be gone too, so the caller is not left holding the former one.
    auto old = platform::SetVideoBackendFactory([] { return nullptr; });
    EXPECT_EQ(DirectDrawCreate(640, 480, &device), DDERR_GENERIC);
    EXPECT_FALSE(device);
    // The factory is shared by the whole program, so the former one is put back for later tests.
    platform::SetVideoBackendFactory(old);
}

} // namespace
