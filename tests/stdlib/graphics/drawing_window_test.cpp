/*
 * Feeds events by hand to the drawing window's handler and checks the state they leave, with no
 * display needed. The fixture puts a 3 by 2 buffer into the global window record and installs a
 * presenter that copies whatever it is given, so a paint can be compared with the buffer. Its
 * tests then read the key queue, the key table or the captured pixels. Record, key state and
 * presenter outlive a single test, so the teardown has to undo all three. The key-name lookups are
 * checked apart, without the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stdlib/graphics/drawing_window.h"
#include "stdlib/graphics/key_names.h"

using namespace ZevoStd;

namespace {

std::vector<std::uint32_t> presented;
int presented_width = 0;

void capture(const std::uint32_t* pixels, int width, int height) {
    // Copied, so that the assertions can look at the pixels after the handler has returned.
    presented.assign(pixels, pixels + width * height);
    presented_width = width;
}

// A window record without a display behind it.
class DrawingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        WindowState& s = zevo_window_state();
        s.exists = s.open = true;
        s.buffer = std::make_unique<Raster>(3, 2);
        zevo_window_clear_key_states();
        previous_ = set_window_presenter(capture);
    }
    void TearDown() override {
        set_window_presenter(previous_);
        WindowState& s = zevo_window_state();
        s.exists = s.open = false;
        s.buffer.reset();
        zevo_window_clear_key_states();
    }
    WindowPresenter previous_ = nullptr;
};

void key_down(int code) { zevo_window_handle_event({ZevoWindowEvent::kKeyDown, code}); }

TEST_F(DrawingWindow, KeyDownsQueueTheirNamesAndTheNewest128Stay) {
    key_down(16);
    key_down('A');
    key_down(0x92);  // a code without a name: table only
    EXPECT_EQ(zevo_window_key_events(), (std::deque<std::string>{"shift", "a"}));
    EXPECT_TRUE(zevo_window_key_states()[0x92]);
    zevo_window_handle_event({ZevoWindowEvent::kKeyUp, 'A'});
    EXPECT_FALSE(zevo_window_key_states()['A']);
    zevo_window_clear_key_states();
    // 200 key-downs into a queue of 128 push out the oldest 72; the last one is 199 % 10 = 9.
    for (int i = 0; i < 200; ++i) key_down('0' + i % 10);
    ASSERT_EQ(zevo_window_key_events().size(), 128u);
    EXPECT_EQ(zevo_window_key_events().front(), "2");  // the 73rd key-down: 72 % 10
    EXPECT_EQ(zevo_window_key_events().back(), "9");
}

TEST_F(DrawingWindow, CodesAbove255AndFocusLoss) {
    key_down(300);
    EXPECT_TRUE(zevo_window_key_events().empty());
    key_down(0x70);
    // 0x87 - 0x70 = 23, so these are the two ends of the run f1 to f24.
    key_down(0x87);
    EXPECT_EQ(zevo_window_key_events(), (std::deque<std::string>{"f1", "f24"}));
    // A key released while another window has the focus sends its key-up there, so both queue and
    // table must be emptied here.
    zevo_window_handle_event({ZevoWindowEvent::kFocusLost});
    EXPECT_TRUE(zevo_window_key_events().empty());
    EXPECT_FALSE(zevo_window_key_states()[0x70]);
}

TEST_F(DrawingWindow, PaintShowsTheBackBufferAndCloseEndsTheWindow) {
    zevo_window_state().buffer->fill_rect(0, 0, 1, 1, 0x123456);
    zevo_window_handle_event({ZevoWindowEvent::kPaint});
    EXPECT_EQ(presented_width, 3);
    ASSERT_EQ(presented.size(), 6u);
    EXPECT_EQ(presented[0], 0x123456u);
    zevo_window_handle_event({ZevoWindowEvent::kClose});
    EXPECT_FALSE(zevo_window_live());
    EXPECT_EQ(zevo_window_state().buffer, nullptr);
}

TEST(KeyNames, VirtualCodes) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"Page Up", 33}, {"page_up", 33}, {"PGUP", 33},  {"F12", 123}, {"f1", 112},   {"f25", 0},
        {"f0", 0},       {"fx", 0},       {"- _ ", 0},   {"space", 32}, {"q", 81},    {"Q", 81},
        {"7", 55},       {"?", 0xBF},     {"mouseleft", 1}, {"lshift", 160}, {"enter", 13}, {"nothing", 0},
        {"f 3", 114},    {"f+2", 113},
    };
    // Case, blanks and underscores do not matter, and 0 means no such key. Function keys count up
    // from 112, so F12 is 112 + 11 = 123, while f0 and f25 fall outside.
    for (const Case& c : cases) EXPECT_EQ(zevo_key_virtual_code(c.name), c.code) << c.name;
    // Only the first pair spells out its type; the list's element type is deduced from it.
    for (auto [name, code] : {std::pair{"Left", 1}, {"l", 1}, {"R", 2}, {"mid", 4}, {"x2", 6}, {"button1", 0}})
        EXPECT_EQ(zevo_mouse_button_code(name), code) << name;
    // The lookups are not inverses: "lshift" gives 160, yet the sided code 161 gives plain
    // "shift".
    EXPECT_EQ(zevo_window_key_name(161), "shift");
    EXPECT_EQ(zevo_window_key_name(0x92), "");
}

}  // namespace
