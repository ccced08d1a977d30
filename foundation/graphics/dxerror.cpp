#include "foundation/graphics/dxerror.h"

#include <algorithm>
#include <iterator>

namespace {

struct ErrorText {
    DWORD code;
    const char* text;
};

constexpr DWORD DD(DWORD n) {
    return 0x88760000u + n;
}

constexpr const char* kOutOfMemory =
    "DirectDraw does not have enough memory to perform the operation.";

// Sorted by code.
constexpr ErrorText kTexts[] = {
    {0x00000000u, "No error."},
    {0x80004001u, "Action not supported."},
    {0x80004005u, "Generic failure."},
    {0x8007000Eu, kOutOfMemory},
    {0x80070057u, "One or more of the parameters passed to the function are incorrect."},
    {DD(5), "This object is already initialized."},
    {DD(10), "This surface can not be attached to the requested surface."},
    {DD(20), "This surface can not be detached from the requested surface."},
    {DD(40), "Support is currently not available."},
    {DD(55), "An exception was encountered while performing the requested operation."},
    {DD(90), "Height of rectangle provided is not a multiple of the required alignment."},
    {DD(95), "Unable to match primary surface creation request with existing primary surface."},
    {DD(100), "One or more of the capability bits passed to the callback are incorrect."},
    {DD(110), "DirectDraw does not support the provided cliplist."},
    {DD(120), "DirectDraw does not support the requested mode."},
    {DD(130), "DirectDraw received a pointer that was an invalid DIRECTDRAW object."},
    {DD(145), "The pixel format was invalid as specified."},
    {DD(150), "Rectangle provided was invalid."},
    {DD(160), "Operation could not be carried out because one or more surfaces are locked."},
    {DD(170), "There is no 3D present."},
    {DD(180), "Operation could not be carried out because there is no alpha hardware present or "
              "available."},
    {DD(205), "No cliplist is available."},
    {DD(210), "Operation could not be carried out because there is no color conversion hardware "
              "present or available."},
    {DD(212), "Create function called without DirectDraw object method SetCooperativeLevel being "
              "called."},
    {DD(215), "Surface does not currently have a color key."},
    {DD(220), "Operation could not be carried out because there is no hardware support of the "
              "destination color key."},
    {DD(225), "No DirectDraw support is possible with the current display driver."},
    {DD(230), "The operation requires the application to have exclusive mode, but it does not."},
    {DD(240), "Flipping visible surfaces is not supported."},
    {DD(250), "There is no GDI present."},
    {DD(255), "Operation could not be carried out because there is no hardware present or "
              "available for mirroring."},
    {DD(260), "The requested item was not found."},
    {DD(280), "Operation could not be carried out because there is no overlay hardware present "
              "or available."},
    {DD(290), "Operation could not be carried out because there is no appropriate raster op "
              "hardware present or available."},
    {DD(310), "Operation could not be carried out because there is no hardware support for "
              "stretching."},
    {DD(316), "DirectDrawSurface is not in 4 bit color palette and the requested operation "
              "requires a 4 bit color palette."},
    {DD(317), "DirectDrawSurface is not in 4 bit color index palette and the requested operation "
              "requires a 4 bit color index palette."},
    {DD(320), "DirectDrawSurface is not in 8 bit color mode and the requested operation requires "
              "8 bit color."},
    {DD(330), "Operation could not be carried out because there is no texture mapping hardware "
              "present or available."},
    {DD(335), "Operation could not be carried out because there is no hardware support for "
              "vertical blank synchronized operations."},
    {DD(340), "Operation could not be carried out because there is no hardware support for "
              "the depth buffer."},
    {DD(350), "Overlay surfaces could not be placed in front of each other by depth because the "
              "hardware does not support it."},
    {DD(360), "The hardware needed for the requested operation has already been allocated."},
    {DD(380), kOutOfMemory},
    {DD(382), "The hardware does not support clipped overlays."},
    {DD(384), "Only one color key can be active on an overlay at a time."},
    {DD(387), "Access to this palette is being refused because the palette is already locked "
              "by another thread."},
    {DD(400), "No source color key was specified for this operation."},
    {DD(410), "This surface is already attached to the surface it is being attached to."},
    {DD(420), "This surface is already a dependency of the surface it is being made a "
              "dependency of."},
    {DD(430), "Access to this surface is being refused because the surface is already locked by "
              "another thread."},
    {DD(440), "Access to this surface is being refused because the surface is obscured."},
    {DD(450), "Access to this surface is being refused because the surface memory is gone. The "
              "DirectDrawSurface object representing this surface should have Restore called on "
              "it."},
    {DD(460), "The requested surface is not attached."},
    {DD(470), "Height requested by DirectDraw is too large."},
    {DD(480), "Size requested by DirectDraw is too large, but the individual height and width "
              "are fine."},
    {DD(490), "Width requested by DirectDraw is too large."},
    {DD(510), "The pixel format requested is unsupported by DirectDraw."},
    {DD(520), "The bitmask in the pixel format requested is unsupported by DirectDraw."},
    {DD(537), "The vertical blank is in progress."},
    {DD(540), "Informs DirectDraw that the previous Blt which is transfering information to or "
              "from this Surface is incomplete."},
    {DD(560), "The rectangle provided was not horizontally aligned on a required boundary."},
    {DD(561), "The GUID passed to DirectDrawCreate is not a valid DirectDraw driver identifier."},
    {DD(562), "A DirectDraw object representing this driver has already been created for this "
              "process."},
    {DD(563), "A hardware-only DirectDraw object creation was attempted but the driver did not "
              "support any hardware."},
    {DD(564), "This process already has created a primary surface."},
    {DD(565), "Software emulation is not available."},
    {DD(566), "The region passed to the clipper's GetClipList is too small."},
    {DD(567), "An attempt was made to set a cliplist for a clipper object that is already "
              "monitoring a window."},
    {DD(568), "No clipper object is attached to the surface object."},
    {DD(569), "The clipper notification requires a window handle, or no window handle has been "
              "set as the cooperative level window."},
    {DD(570), "The window handle used to set the cooperative level is subclassed and cannot be "
              "released."},
    {DD(571), "The cooperative level window handle has already been set and cannot be reset "
              "while surfaces or palettes exist."},
    {DD(572), "No palette object is attached to this surface."},
    {DD(573), "There is no hardware support for 16 or 256 color palettes."},
    {DD(574), "A clipper is attached to the source surface passed to a fast blit."},
    {DD(575), "There is no blitter hardware present."},
    {DD(576), "There is no raster operation hardware present."},
    {DD(577), "The overlay position was asked for while the overlay was hidden."},
    {DD(578), "The overlay position was asked for before any overlay destination was set."},
    {DD(579), "The position of the overlay on the destination is no longer valid."},
    {DD(580), "An overlay operation was asked of a surface that is not an overlay."},
    {DD(581), "Another application already holds the exclusive mode."},
    {DD(582), "An attempt was made to flip a surface that can not be flipped."},
    {DD(583), "Primary and implicitly created surfaces can not be duplicated."},
    {DD(584), "An unlock was attempted on a surface that was not locked."},
    {DD(585), "A device context could not be created for this surface."},
    {DD(586), "No device context was ever created for this surface."},
    {DD(587), "This surface can not be restored because it was created in a different mode."},
    {DD(588), "This surface can not be restored because it is an implicitly created surface."},
    {DD(589), "The surface being used is not a palette-based surface."},
    {0x887602BCu, "D3DERR_BADMAJORVERSION"},
    {0x887602BDu, "D3DERR_BADMINORVERSION"},
    {0x887602C6u, "D3DERR_EXECUTE_CREATE_FAILED"},
    {0x887602C7u, "D3DERR_EXECUTE_DESTROY_FAILED"},
    {0x887602C8u, "D3DERR_EXECUTE_LOCK_FAILED"},
    {0x887602C9u, "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {0x887602CAu, "D3DERR_EXECUTE_LOCKED"},
    {0x887602CBu, "D3DERR_EXECUTE_NOT_LOCKED"},
    {0x887602CCu, "D3DERR_EXECUTE_FAILED"},
    {0x887602CDu, "D3DERR_EXECUTE_CLIPPED_FAILED"},
    {0x887602D0u, "D3DERR_TEXTURE_NO_SUPPORT"},
    {0x887602D1u, "D3DERR_TEXTURE_CREATE_FAILED"},
    {0x887602D2u, "D3DERR_TEXTURE_DESTROY_FAILED"},
    {0x887602D3u, "D3DERR_TEXTURE_LOCK_FAILED"},
    {0x887602D4u, "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {0x887602D5u, "D3DERR_TEXTURE_LOAD_FAILED"},
    {0x887602D7u, "D3DERR_TEXTURELOCKED"},
    {0x887602D8u, "D3DERR_TEXTURE_NOT_LOCKED"},
    {0x887602DAu, "D3DERR_MATRIX_CREATE_FAILED"},
    {0x887602DBu, "D3DERR_MATRIX_DESTROY_FAILED"},
    {0x887602DCu, "D3DERR_MATRIX_SETDATA_FAILED"},
    {0x887602DEu, "D3DERR_SETVIEWPORTDATA_FAILED"},
    {0x887602E4u, "D3DERR_MATERIAL_CREATE_FAILED"},
    {0x887602E5u, "D3DERR_MATERIAL_DESTROY_FAILED"},
    {0x887602E6u, "D3DERR_MATERIAL_SETDATA_FAILED"},
    {0x887602EEu, "D3DERR_LIGHT_SET_FAILED"},
};

static_assert(std::size(kTexts) == 117);
static_assert(std::is_sorted(std::begin(kTexts), std::end(kTexts),
                             [](const ErrorText& a, const ErrorText& b) {
                                 return a.code < b.code;
                             }));

} // namespace

const char* DirectXErrorText(HRESULT code) {
    const DWORD key = static_cast<DWORD>(code);
    const auto* end = std::end(kTexts);
    const auto* it = std::lower_bound(std::begin(kTexts), end, key,
                                      [](const ErrorText& e, DWORD k) { return e.code < k; });
    if (it != end && it->code == key)
        return it->text;
    return "Unrecognized error value.";
}
