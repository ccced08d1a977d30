/*
 * Checks the text given for DirectX error codes and the exception that carries it. Chosen codes
 * are compared with their full text, then a run of 1024 consecutive codes is scanned so that
 * exactly the listed ones are known. The exception is built in its different forms and its message
 * and code are read back, with the text lookup supplying the expected ending.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "foundation/graphics/dxerror.h"

namespace {

// Builds the full code from its low part: DD(450) is 0x887601C2. The sum has its top bit set, so
// it is formed unsigned and then cast to the signed HRESULT.
constexpr HRESULT DD(DWORD n) {
    return static_cast<HRESULT>(0x88760000u + n);
}

const std::string kUnknown = "Unrecognized error value.";

TEST(DirectXErrorText, QuotedTexts) {
    struct Case {
        HRESULT code;
        const char* text;
    };
    // The unknown entries sit in gaps of the known range: 0x887602D6 is 726, between the known 725
    // and 727. Code 1 shows that a positive value other than 0 is not taken for success.
    const Case cases[] = {
        {0, "No error."},
        {1, "Unrecognized error value."},
        {static_cast<HRESULT>(0x80004001u), "Action not supported."},
        {static_cast<HRESULT>(0x80004005u), "Generic failure."},
        {static_cast<HRESULT>(0x8007000Eu),
         "DirectDraw does not have enough memory to perform the operation."},
        {static_cast<HRESULT>(0x80070057u),
         "One or more of the parameters passed to the function are incorrect."},
        {DD(380), "DirectDraw does not have enough memory to perform the operation."},
        {DD(450), "Access to this surface is being refused because the surface memory is gone. "
                  "The DirectDrawSurface object representing this surface should have Restore "
                  "called on it."},
        {DD(540), "Informs DirectDraw that the previous Blt which is transfering information to "
                  "or from this Surface is incomplete."},
        {DD(120), "DirectDraw does not support the requested mode."},
        {DD(160), "Operation could not be carried out because one or more surfaces are locked."},
        {static_cast<HRESULT>(0x887602BCu), "D3DERR_BADMAJORVERSION"},
        {static_cast<HRESULT>(0x887602BDu), "D3DERR_BADMINORVERSION"},
        {static_cast<HRESULT>(0x887602CDu), "D3DERR_EXECUTE_CLIPPED_FAILED"},
        {static_cast<HRESULT>(0x887602D5u), "D3DERR_TEXTURE_LOAD_FAILED"},
        {static_cast<HRESULT>(0x887602D6u), "Unrecognized error value."},
        {static_cast<HRESULT>(0x887602D8u), "D3DERR_TEXTURE_NOT_LOCKED"},
        {static_cast<HRESULT>(0x887602DCu), "D3DERR_MATRIX_SETDATA_FAILED"},
        {static_cast<HRESULT>(0x887602DDu), "Unrecognized error value."},
        {static_cast<HRESULT>(0x887602E6u), "D3DERR_MATERIAL_SETDATA_FAILED"},
        {static_cast<HRESULT>(0x887602EEu), "D3DERR_LIGHT_SET_FAILED"},
        {static_cast<HRESULT>(0x887602EFu), "Unrecognized error value."},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(DirectXErrorText(c.code), c.text) << std::hex << c.code;
}

TEST(DirectXErrorText, ExactlyTheListedDisplayCodesAreKnown) {
    std::set<DWORD> listed = {5,   10,  20,  40,  55,  90,  95,  100, 110, 120, 130, 145, 150, 160,
                              170, 180, 205, 210, 212, 215, 220, 225, 230, 240, 250, 255, 260, 280,
                              290, 310, 316, 317, 320, 330, 335, 340, 350, 360, 380, 382, 384, 387,
                              400, 410, 420, 430, 440, 450, 460, 470, 480, 490, 510, 520, 537, 540};
    for (DWORD n = 560; n <= 589; ++n)
        listed.insert(n);
    // A set drops duplicates silently, so the size catches a number typed twice: 56 written out
    // and 30 from the loop make 86.
    ASSERT_EQ(listed.size(), 86u);
    const std::set<DWORD> direct3d = {700, 701, 710, 711, 712, 713, 714, 715, 716,
                                      717, 720, 721, 722, 723, 724, 725, 727, 728,
                                      730, 731, 732, 734, 740, 741, 742, 750};
    ASSERT_EQ(direct3d.size(), 26u);
    std::set<std::string> texts;
    // The scan also covers the gaps, the numbers past 750 and DD(0), which is 0x88760000 and must
    // be unknown even though plain 0 is "No error."
    for (DWORD n = 0; n < 0x400; ++n) {
        const std::string text = DirectXErrorText(DD(n));
        const bool known = listed.count(n) || direct3d.count(n);
        EXPECT_EQ(text != kUnknown, known) << n;
        // Only the display codes have sentences ending in a full stop; the Direct3D ones quoted
        // above give a bare name. 380 is left out, which leaves 85 texts from 86 codes.
        if (listed.count(n) && n != 380) {
            EXPECT_EQ(text.back(), '.') << n;
            texts.insert(text);
        }
    }
    EXPECT_EQ(texts.size(), 85u) << "each display code has its own sentence";
}

TEST(DirectXException, MessageAndCode) {
    const CDirectXException none;
    EXPECT_EQ(none.message, "All right\n");
    EXPECT_EQ(none.code, 0);

    const CDirectXException plain("Unknown file type in CPixMap::Load.\n");
    EXPECT_EQ(plain.message, "Unknown file type in CPixMap::Load.\n");
    EXPECT_EQ(plain.code, 0);
    EXPECT_EQ(CDirectXException(std::string("text")).message, "text");

    // The text for the code is appended straight to the prefix, so the caller supplies any
    // separator. Without a code the message stays as given and the code is 0.
    const CDirectXException lost("Lock: ", static_cast<HRESULT>(0x887601C2u));
    EXPECT_EQ(lost.message, std::string("Lock: ") + DirectXErrorText(DD(450)));
    EXPECT_EQ(lost.code, DD(450));
    const CDirectXException copy(lost);
    EXPECT_EQ(copy.message, lost.message);
    EXPECT_EQ(copy.code, lost.code);
    // The whole value is looked up, not its low part: DD(5) is a listed code, but plain 5 is
    // unknown.
    EXPECT_EQ(CDirectXException(std::string("x "), 5).message, "x Unrecognized error value.");
}

} // namespace
