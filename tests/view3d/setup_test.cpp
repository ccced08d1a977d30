// The view's creation: the choice of driver and mode, the device and mode tables as the
// enumeration fills them, the switches, and what happens when creation fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/graphics/display.h"
#include "platform/msgqueue.h"
#include "platform/winmsg.h"
#include "tests/view3d/viewfixture.h"

namespace view3d_test {
namespace {

using platform::d3d::Call;
using platform::d3d::DisplayDeviceRecord;
using platform::d3d::Direct3DDeviceRecord;

// Fills just the fields the choice rows vary: hardware or not, the DDBD_ mask of depths the driver
// can render to, and the colour model. DDBD_16 | DDBD_32 describes a driver for both depths.
DriverRecord Driver(bool hardware, DWORD depths, bool mono = false) {
    DriverRecord d;
    d.isHardware = hardware;
    d.desc.dwDeviceRenderBitDepth = depths;
    d.desc.dcmColorModel = mono ? D3DCOLOR_MONO : D3DCOLOR_RGB;
    return d;
}

DisplayModeRecord Mode(int w, int h, int bits) {
    DisplayModeRecord m;
    m.width = w;
    m.height = h;
    m.bitsPerPixel = bits;
    return m;
}

// One row of the choice table. The asked driver and mode are either indexes into the row's own
// lists or the special values ChooseAutomatically and, for the mode, UseWindow. In a row with an
// error the expected indexes are never compared, so their zeros mean nothing.
struct ChoiceCase {
    const char* what;
    bool primary;
    int desktopBits;
    std::vector<DriverRecord> drivers;
    std::vector<DisplayModeRecord> modes;  // sorted deepest, widest, tallest first
    int driver;                             // asked
    int mode;                               // asked
    int expectedDriver;
    int expectedMode;
    const char* error;  // the exception's text, or null
};

// The function-local static is built on the first call, so the table exists whenever the suite's
// instantiation asks for its size, whatever order static objects are initialised in.
const std::vector<ChoiceCase>& ChoiceCases() {
    // Expected values are positions in the row's lists. In the third row the desktop's 32 bits
    // rule out a window and mode 0; mode 1 has the right depth, but 640 x 480 x 16 is preferred to
    // larger modes, so the answer is 2. In the eighth row no driver takes 16 bits, so neither the
    // window nor mode 1 will do, and driver 1 with the 32-bit mode 0 is left.
    static const std::vector<ChoiceCase> cases = {
        {"the primary with a desktop depth the driver renders renders in a window", true, 16,
         {Driver(false, DDBD_16 | DDBD_32)}, {Mode(1024, 768, 16), Mode(640, 480, 16)},
         ChooseAutomatically, ChooseAutomatically, 0, UseWindow, nullptr},
        {"a secondary card goes to the 640 x 480 x 16 mode", false, 16,
         {Driver(false, DDBD_16)}, {Mode(1024, 768, 16), Mode(640, 480, 16), Mode(320, 200, 16)},
         ChooseAutomatically, ChooseAutomatically, 0, 1, nullptr},
        {"a desktop depth the driver can't render goes full screen", true, 32,
         {Driver(false, DDBD_16)}, {Mode(800, 600, 32), Mode(800, 600, 16), Mode(640, 480, 16)},
         ChooseAutomatically, ChooseAutomatically, 0, 2, nullptr},
        {"without 640 x 480 x 16 the deepest, widest, tallest suitable mode", false, 16,
         {Driver(false, DDBD_16)}, {Mode(800, 600, 32), Mode(1024, 768, 16), Mode(800, 600, 16)},
         ChooseAutomatically, ChooseAutomatically, 0, 1, nullptr},
        {"a hardware driver wins over an earlier software one", true, 16,
         {Driver(false, DDBD_16), Driver(true, DDBD_16)}, {Mode(640, 480, 16)},
         ChooseAutomatically, ChooseAutomatically, 1, UseWindow, nullptr},
        {"between equals the mono colour model wins", true, 16,
         {Driver(false, DDBD_16), Driver(false, DDBD_16, true)}, {Mode(640, 480, 16)},
         ChooseAutomatically, ChooseAutomatically, 1, UseWindow, nullptr},
        {"ties keep the earlier driver", true, 16,
         {Driver(false, DDBD_16), Driver(false, DDBD_16)}, {Mode(640, 480, 16)},
         ChooseAutomatically, ChooseAutomatically, 0, UseWindow, nullptr},
        {"a driver that suits only a mode depth is chosen for it", true, 16,
         {Driver(false, DDBD_8), Driver(false, DDBD_32)}, {Mode(800, 600, 32), Mode(640, 480, 16)},
         ChooseAutomatically, ChooseAutomatically, 1, 0, nullptr},
        {"no driver for any depth", true, 16, {Driver(false, DDBD_8)}, {Mode(640, 480, 16)},
         ChooseAutomatically, ChooseAutomatically, 0, 0,
         "Cannot find a D3D device driver which is compatible with the current display depth or "
         "any supported fullscreen mode.\n"},
        {"a window asked of a secondary card", false, 16, {Driver(false, DDBD_16)},
         {Mode(640, 480, 16)}, ChooseAutomatically, UseWindow, 0, 0,
         "Cannot render to a window when the DirectDraw device is not the primary.\n"},
        {"a window asked without a driver for the desktop depth", true, 16,
         {Driver(false, DDBD_32)}, {Mode(640, 480, 32)}, ChooseAutomatically, UseWindow, 0, 0,
         "Cannot find a D3D device driver which is compatible with the current display depth.\n"},
        {"a mode asked without a driver for its depth", true, 16, {Driver(false, DDBD_16)},
         {Mode(640, 480, 32)}, ChooseAutomatically, 0, 0, 0,
         "Cannot find a D3D device driver which is compatible with the specified fullscreen "
         "mode.\n"},
        {"a mode of a depth the given driver can't render is chosen again", true, 32,
         {Driver(false, DDBD_16)}, {Mode(800, 600, 32), Mode(640, 480, 16)}, 0, 0, 0, 1, nullptr},
        {"a given driver whose depths meet no mode", false, 16, {Driver(false, DDBD_8)},
         {Mode(640, 480, 16)}, 0, ChooseAutomatically, 0, 0,
         "The selected D3D device driver is not compatible with the current display depth or any "
         "supported fullscreen modes.\n"},
    };
    return cases;
}

// The parameter is a row number, not the row itself; the test looks the row up again.
class DriverAndModeChoice : public ::testing::TestWithParam<size_t> {};

TEST_P(DriverAndModeChoice, FollowsTheTable) {
    const ChoiceCase& c = ChoiceCases()[GetParam()];
    SCOPED_TRACE(c.what);
    CD3DView view;
    // The fields that Init would otherwise fill are set by hand and Init is not called, so the
    // choice is tested without a display or a device.
    view.isPrimary = c.primary;
    view.desktopBitsPerPixel = c.desktopBits;
    view.drivers = c.drivers;
    view.displayModes = c.modes;
    // VerifyDriverAndMode reads the request and writes its answer through the same two pointers,
    // so it gets copies; the rows are const and shared.
    int driver = c.driver, mode = c.mode;
    std::string error;
    try {
        view.VerifyDriverAndMode(&driver, &mode);
    } catch (CDirectXException* e) {
        // The exception is thrown by pointer and the handler owns it: the text has to be copied
        // before the delete.
        error = e->message;
        delete e;
    }
    // A row that expects an error ends here. If nothing was thrown, the error is still empty and
    // the comparison fails.
    if (c.error) {
        EXPECT_EQ(error, c.error);
        return;
    }
    // Checked before the indexes so that an unexpected exception shows its text in the failure,
    // not just two wrong numbers.
    EXPECT_EQ(error, "");
    EXPECT_EQ(driver, c.expectedDriver);
    EXPECT_EQ(mode, c.expectedMode);
}

// The range is half open, from 0 up to but not including the size, so a new row is run without any
// change here.
INSTANTIATE_TEST_SUITE_P(Cases, DriverAndModeChoice,
                         ::testing::Range<size_t>(0, ChoiceCases().size()));

TEST_F(ViewTest, TheDisplayAloneGivesAWindowOfSixFortyByFourEightyOnTheSoftwareDevice) {
    // The screen differs from the 640 x 480 render size on purpose in this test: the front buffer
    // must come out 800 wide and the render target 640, which equal sizes could not tell apart. It
    // has to be set before Open, which makes the buffers.
    ScreenWidth = 800;
    ScreenHeight = 600;
    ASSERT_TRUE(Open());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(view->isPrimary, 1);
    EXPECT_EQ(view->fullScreen, 0);
    EXPECT_EQ(view->created, 1);
    EXPECT_EQ(view->renderingEnabled, 1);
    EXPECT_EQ(view->renderWidth, 640) << "a window renders 640 x 480 whatever its client area";
    EXPECT_EQ(view->renderHeight, 480);
    EXPECT_STREQ(view->currentDriver.name, "Software");
    EXPECT_EQ(view->currentDriver.isHardware, 0);
    EXPECT_EQ(view->currentDriver.canRenderWindowed, 1);
    EXPECT_EQ(view->TextureIndexBits(), 8) << "a palettised texture format is taken";
    ASSERT_NE(view->FrontBuffer(), nullptr);
    EXPECT_TRUE(view->FrontBuffer()->IsPrimary());
    EXPECT_EQ(view->FrontBuffer()->Width(), 800u);
    ASSERT_NE(view->RenderTarget(), nullptr);
    EXPECT_EQ(view->RenderTarget()->Width(), 640u);
    EXPECT_EQ(view->Device(), view->directDraw->Device());
    ASSERT_NE(view->zBuffer, nullptr);
    EXPECT_EQ(view->backBuffer->ZBuffer(), view->zBuffer.get());
    // The three modes of the display, 16 bits each, 640 x 480 current.
    ASSERT_EQ(view->displayModes.size(), 3u);
    // The table is sorted widest first, so the current 640 mode is not the one at the front.
    EXPECT_EQ(view->displayModes[0].width, 1024);
    EXPECT_EQ(view->currentMode.width, 640);
    for (const DisplayModeRecord& m : view->displayModes)
        EXPECT_EQ(m.usable, 1);
}

TEST_F(ViewTest, ASecondaryCardWithThreeDHardwareIsUsedFullScreen) {
    std::vector<DisplayDeviceRecord> devices = platform::d3d::DefaultDisplayDevices();
    // A copy of the default display device, which brings its software Direct3D device along. The
    // card therefore offers a software and a hardware driver, and the choice between them is part
    // of the test.
    DisplayDeviceRecord card = devices[0];
    card.hasGuid = true;
    card.guid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    card.name = "card";
    card.hardware.dwCaps = DDCAPS_3D;
    card.hardware.dwVidMemTotal = 8 << 20;
    Direct3DDeviceRecord hardware = card.devices[0];
    // The record was copied from the software device, so it needs an identifier of its own to be
    // told from it.
    hardware.guid.Data1 = 99;
    hardware.name = "Hardware";
    // Filling in the hardware description is what makes the enumeration count this device as
    // hardware. It is given the software device's abilities, so both suit the same depths and
    // hardware decides.
    hardware.hardware = platform::d3d::SoftwareDeviceDesc();
    card.devices.push_back(hardware);
    devices.push_back(card);
    platform::d3d::SetDisplayDevices(devices);

    ASSERT_TRUE(Open());
    EXPECT_EQ(view->isPrimary, 0);
    EXPECT_EQ(view->fullScreen, 1);
    EXPECT_EQ(view->currentMode.width, 640);
    EXPECT_STREQ(view->currentDriver.name, "Hardware") << "hardware wins";
    EXPECT_EQ(view->currentDriver.canRenderWindowed, 0) << "not on a secondary card";
    EXPECT_EQ(view->backBufferInVideo, 1);
    EXPECT_EQ(view->zBufferInVideo, 1);
    // The view stays open after the refusal: the call returns FALSE, and the text goes to the
    // message box hook of the fixture, which records it and answers IDOK.
    EXPECT_EQ(view->ChangeWindowSize(640, 480), FALSE);
    ASSERT_EQ(boxes.size(), 1u) << "the refusal of a window is reported, not thrown out";
    EXPECT_EQ(boxes[0], "It is not possible to create a D3D window with a hardware DirectDraw "
                        "device.  Check the bIsPrimary flag before calling D3DAppWindow.");
    EXPECT_EQ(boxTypes[0], UINT(MB_OK | MB_ICONERROR));
}

// A display with many modes.
class ManyModes : public platform::CHeadlessVideo {
public:
    std::vector<DisplayMode> Modes() const override {
        std::vector<DisplayMode> modes;
        // Widths run from 320 to 944 and start again after 40 modes; heights rise from 200 to 752.
        // All 70 are within 1024 x 768 and no two are alike, so the count is what cuts this list
        // short.
        for (DWORD i = 0; i < 70; ++i)
            modes.push_back({320 + 16 * (i % 40), 200 + 8 * i, MakePixelFormat565()});
        // Put first, so the enumeration meets a mode that is too wide and too high before it has
        // any other.
        modes.insert(modes.begin(), {1280, 1024, MakePixelFormat565()});
        return modes;
    }
};

TEST_F(ViewTest, TheTablesKeepFiftyModesUpToTenTwentyFourAndFiveDrivers) {
    // Has to come before Open, which enumerates the modes. The fixture's TearDown puts the default
    // factory back.
    platform::SetVideoBackendFactory([] { return std::make_unique<ManyModes>(); });
    std::vector<DisplayDeviceRecord> devices = platform::d3d::DefaultDisplayDevices();
    Direct3DDeviceRecord hardware = devices[0].devices[0];
    hardware.hardware = platform::d3d::SoftwareDeviceDesc();
    hardware.name = "Hardware";
    // Video memory for a hardware device's buffers.
    devices[0].hardware.dwVidMemTotal = 16 << 20;
    // With the device already there this makes seven: four software ones and three hardware ones,
    // for i = 0, 2 and 4. That is more than the table of five holds, while the software ones alone
    // fit.
    for (int i = 0; i < 6; ++i) {
        Direct3DDeviceRecord d = i % 2 ? devices[0].devices[0] : hardware;
        d.guid.Data1 = DWORD(100 + i);
        devices[0].devices.push_back(d);
    }
    platform::d3d::SetDisplayDevices(devices);
    ASSERT_TRUE(Open("-window"));
    // 71 modes are reported, 70 are small enough and 50 are kept.
    ASSERT_EQ(view->displayModes.size(), 50u);
    for (size_t i = 0; i < view->displayModes.size(); ++i) {
        EXPECT_LE(view->displayModes[i].width, 1024);
        EXPECT_LE(view->displayModes[i].height, 768);
        if (i > 0) {
            // Depth is left out of the comparison because every mode here has the same 16-bit
            // format. Equal widths occur, as i = 0 and i = 40 are both 320 wide, so the order by
            // height is tested too.
            const DisplayModeRecord &a = view->displayModes[i - 1], &b = view->displayModes[i];
            EXPECT_TRUE(a.width > b.width || (a.width == b.width && a.height >= b.height));
        }
    }
    // The first 50 reported: heights 200 .. 592.
    EXPECT_EQ(view->displayModes.back().width, 320);
    EXPECT_EQ(view->drivers.size(), 5u);

    // Open replaces the view, and the old one is destroyed before Init runs on the new one. The
    // same device list is then enumerated again under the other switch.
    ASSERT_TRUE(Open("-emulation"));
    EXPECT_EQ(view->emulationOnly, 1);
    EXPECT_EQ(view->drivers.size(), 4u) << "the hardware devices are left out";
    for (const DriverRecord& d : view->drivers)
        EXPECT_EQ(d.isHardware, 0);
}

TEST(Switches, AreWholeArgumentsOutsideQuotedValues) {
    struct Case {
        // A switch counts if it is a whole argument. Quotes may open in the middle of an argument,
        // and spaces inside them don't end it: -session"a -emulation b" is one argument.
        const char* line;
        bool emulation;
    } cases[] = {
        {"-emulation", true},
        {"-window -emulation -640", true},
        {"-emulationx", false},
        {"x-emulation", false},
        {"-session\"a -emulation b\"", false},
        {"-map\"-emulation\"", false},
        {"\"c:\\games\\-emulation\"", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasArgument(c.line, "-emulation"), c.emulation) << c.line;
}

TEST_F(ViewTest, ASwitchInsideAValueChoosesNothing) {
    // The first value holds a switch with spaces on both sides, which a search that splits at
    // every space would take for a real one.
    ASSERT_TRUE(Open("-session\"my -systemmemory game\" -map\"-emulation.tvm\""));
    EXPECT_EQ(view->systemMemoryOnly, 0);
    EXPECT_EQ(view->emulationOnly, 0);
    ASSERT_TRUE(Open("-window -systemmemory -emulation"));
    EXPECT_EQ(view->systemMemoryOnly, 1) << "the first switch wins, and it means both";
    EXPECT_EQ(view->emulationOnly, 1);
    EXPECT_TRUE(view->cursorSave->Caps() & DDSCAPS_SYSTEMMEMORY);
}

TEST_F(ViewTest, AFailedViewportSaysWhyAndTheViewIsNotUsed) {
    // The fault must be set before Open, since Init makes the viewport. The fixture clears faults
    // before and after each test.
    platform::d3d::FailCall(Call::CreateViewport, D3DERR_SETVIEWPORTDATA_FAILED);
    // A WM_QUIT left in the queue by an earlier test would otherwise be found by the check below.
    platform::DiscardAllMessages();
    EXPECT_FALSE(Open());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("Creating the viewport failed.\n") +
                            DirectXErrorText(D3DERR_SETVIEWPORTDATA_FAILED));
    MSG msg;
    EXPECT_FALSE(::PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the game is not ended in silence";
    // Open keeps the view object even when Init fails, so its members can still be looked at here.
    EXPECT_EQ(view->directDraw, nullptr) << "everything is released";
    EXPECT_EQ(view->FrontBuffer(), nullptr);
    EXPECT_EQ(view->Device(), nullptr);
}

class FailedInit : public ViewTest {
protected:
    // The display is shut down first, while the headless video and the file system of the base
    // fixture are still in place. The factory and the flags are global and would otherwise make
    // the next test's display ask for a view.
    void TearDown() override {
        ShutdownDisplay();
        FreeBlendTable();
        SetD3DViewFactory(nullptr);
        DisplayFlags = 0;
        ViewTest::TearDown();
    }
};

TEST_F(FailedInit, TheDisplayGoesOnInTwoDimensionsWithALogLine) {
    InstallD3DView();
    // The flag is both request and result: InitDisplay leaves it set when the view works and
    // clears it when the view could not be made.
    DisplayFlags = DisplayFlagD3DView;
    platform::d3d::FailCall(Call::QueryDevice, DDERR_GENERIC);
    // Success is expected although the view fails, because the display falls back to its own
    // DirectDraw objects, checked below.
    ASSERT_EQ(InitDisplay(), TRUE);
    EXPECT_EQ(D3DView, nullptr);
    EXPECT_EQ(DisplayFlags & DisplayFlagD3DView, 0u);
    ASSERT_NE(DirectDraw, nullptr);
    ASSERT_NE(PrimarySurface, nullptr);
    EXPECT_NE(BackBuffer, nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], std::string("Create D3D device failed.\n") + DirectXErrorText(DDERR_GENERIC));
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("could not be started"), std::string::npos);
    // The two-dimensional display draws and presents.
    LockBackBuffer();
    UnlockBackBuffer();
    PresentScreen();
}

TEST_F(FailedInit, AWorkingViewBecomesTheDisplaysDevice) {
    InstallD3DView();
    DisplayFlags = DisplayFlagD3DView;
    ASSERT_EQ(InitDisplay(), TRUE);
    ASSERT_NE(D3DView, nullptr);
    // Pointers are compared: the display must use the very device and front buffer of the view,
    // not a second set of its own.
    EXPECT_EQ(DirectDraw, D3DView->Device());
    EXPECT_EQ(PrimarySurface, D3DView->FrontBuffer());
    EXPECT_EQ(DisplayFlags, DisplayFlagD3DView);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace view3d_test
