// A scratch game folder for the catalogue tests: registry files from text, sprite sets, BMP and
// palette files, a headless display, captured catalogue log lines and fatal exits.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/catalogues/catalogue.h"
#include "foundation/core/gameglobals.h"
#include "foundation/core/loadpump.h"
#include "foundation/files/filesystem.h"
#include "foundation/files/registry.h"
#include "foundation/graphics/display.h"
#include "platform/msgbox.h"
#include "tests/support/tempdir.h"
#include "tools/spritec/spritewriter.h"

namespace arttest {

// Thrown by the fatal hook in place of ending the process, with the fatal text as what().
struct Fatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The hooks are lambdas without captures, so they reach the running test's log through this
// pointer. It is set in SetUp and null again after TearDown.
inline std::vector<std::string>* g_log = nullptr;
inline int g_pumps = 0;

class ArtTest : public ::testing::Test {
protected:
    // The headless backend has to be chosen before InitDisplay. What each hook or file system
    // replaced is kept, so TearDown can put it back.
    void SetUp() override {
        ScreenWidth = 640;
        ScreenHeight = 480;
        platform::UseHeadlessVideo();
        ASSERT_EQ(InitDisplay(), TRUE);
        savedFs = ReplaceFileSystem(std::make_unique<CFileSystem>(dir.Path().c_str()));
        savedFatal = platform::SetFatalHook([](const char* text) { throw Fatal(text); });
        g_log = &log;
        savedLog = SetCatalogueLogHook([](const char* line) { g_log->push_back(line); });
        g_pumps = 0;
        savedPump = SetLoadingPump([] { ++g_pumps; });
        LightTint = {0, 0, 0};
    }
    // The log hook goes before g_log is cleared, because the hook follows that pointer without
    // testing it.
    void TearDown() override {
        SetLoadingPump(savedPump);
        SetCatalogueLogHook(savedLog);
        g_log = nullptr;
        platform::SetFatalHook(savedFatal);
        ReplaceFileSystem(std::move(savedFs));
        ShutdownDisplay();
        FreeBlendTable();
        platform::SetVideoBackendFactory(nullptr);
        LightTint = {0, 0, 0};
    }

    // Compiles registry text into a .reg file at path ("/"-separated, below the folder).
    void WriteReg(const std::string& path, const std::string& text) {
        // The text is kept next to the result as path + ".txt", since the registry imports from a
        // file.
        const std::string source = dir.Write(path + ".txt", text);
        CRegistry reg;
        reg.ImportText(source.c_str(), (dir / path).c_str());
    }

    // A sprite set of frames w x h, each filled with its own index + 1.
    void WriteSet(const std::string& path, int frames, int w = 4, int h = 3,
                  spritec::SetKind kind = spritec::SetKind::Sprite256,
                  const spritec::Palette* palette = nullptr) {
        std::vector<spritec::Frame> list;
        for (int i = 0; i < frames; ++i) {
            // Frame i is filled with i + 1, so index 0 is not used. A16 pixels get opacity 8
            // instead of Solid.
            spritec::Frame f(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    f.Set(x, y, BYTE(i + 1), kind == spritec::SetKind::A16 ? 8 : spritec::Solid);
            list.push_back(f);
        }
        std::vector<BYTE> bytes;
        std::string error;
        // A failed ASSERT in a helper leaves the helper only; the test goes on without the file.
        ASSERT_TRUE(spritec::BuildSpriteSet(kind, list, palette, &bytes, &error)) << error;
        dir.Write(path, bytes);
    }

    // A palette file: 54 bytes of header, then colour i = (r + i, g, b).
    void WritePaletteFile(const std::string& path, BYTE r, BYTE g, BYTE b) {
        std::vector<BYTE> bytes(54, BYTE{0});
        for (int i = 0; i < 256; ++i) {
            // Four bytes per colour in the order blue, green, red, unused. Red wraps as a byte:
            // with r = 50, colour 206 has red 0.
            bytes.push_back(b);
            bytes.push_back(g);
            bytes.push_back(BYTE(r + i));
            bytes.push_back(0);
        }
        dir.Write(path, bytes);
    }

    void WriteBmp8(const std::string& path, int w, int h, BYTE fill,
                   const spritec::Palette& palette) {
        std::vector<BYTE> indices(size_t(w) * size_t(h), fill), bytes;
        std::string error;
        ASSERT_TRUE(spritec::BuildBmp8(w, h, indices, palette, 256, &bytes, &error)) << error;
        dir.Write(path, bytes);
    }

    void WriteBmp24(const std::string& path, int w, int h) {
        std::vector<spritec::Rgb> pixels(size_t(w) * size_t(h), spritec::Rgb{10, 20, 30});
        std::vector<BYTE> bytes;
        std::string error;
        ASSERT_TRUE(spritec::BuildBmp24(w, h, pixels, nullptr, &bytes, &error)) << error;
        dir.Write(path, bytes);
    }

    // Matches any part of a line, so tests can name the entry and the fault without quoting the
    // whole message.
    bool Logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    testing_support::TempDir dir;
    std::vector<std::string> log;
    std::unique_ptr<CFileSystem> savedFs;
    FatalHook savedFatal;
    CatalogueLogHook savedLog;
    LoadingPump savedPump = nullptr;
};

} // namespace arttest
