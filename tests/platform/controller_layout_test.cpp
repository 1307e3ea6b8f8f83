// The controller window's layout on monitors of every scale: the designed
// one at 100 %, the same scaled above it, and grown as far as the message
// needs so that the address in it is never cut off.
#include <gtest/gtest.h>

#include "platform/controller.h"

namespace orvanta::platform {
namespace {

bool Same(const ControlBox& box, int x, int y, int width, int height) {
  return box.x == x && box.y == y && box.width == width && box.height == height;
}

TEST(LayoutController, IsTheDesignedLayoutScaledToTheMonitor) {
  const struct {
    int dpi;
    int window_w, window_h, margin, message_w, message_h, buttons_y, open_w, quit_x, quit_w,
        button_h;
  } cases[] = {
      {96, 480, 190, 18, 430, 68, 98, 210, 244, 200, 36},
      {120, 600, 238, 23, 538, 85, 123, 263, 305, 250, 45},
      {144, 720, 285, 27, 645, 102, 147, 315, 366, 300, 54},
      {192, 960, 380, 36, 860, 136, 196, 420, 488, 400, 72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dpi);
    // A short message that fits the designed box at this scale.
    const ControllerLayout layout = LayoutController(c.dpi, c.message_h / 2);
    EXPECT_EQ(layout.window.width, c.window_w);
    EXPECT_EQ(layout.window.height, c.window_h);
    EXPECT_TRUE(Same(layout.message, c.margin, (16 * c.dpi + 48) / 96, c.message_w, c.message_h));
    EXPECT_TRUE(Same(layout.open_button, c.margin, c.buttons_y, c.open_w, c.button_h));
    EXPECT_TRUE(Same(layout.quit_button, c.quit_x, c.buttons_y, c.quit_w, c.button_h));
  }
}

// A message taller than the designed box (a large font at 150 %, a long
// folder name) grows the box; the buttons and the window move down with it.
TEST(LayoutController, GrowsAsFarAsTheMessageNeeds) {
  for (const int dpi : {96, 120, 144, 192}) {
    SCOPED_TRACE(dpi);
    const ControllerLayout fitting = LayoutController(dpi, 10);
    for (const int text_height : {fitting.message.height + 1, fitting.message.height * 2}) {
      const ControllerLayout grown = LayoutController(dpi, text_height);
      EXPECT_GE(grown.message.height, text_height);
      const int growth = grown.message.height - fitting.message.height;
      EXPECT_GT(growth, 0);
      EXPECT_GE(grown.open_button.y - fitting.open_button.y, growth - 1);
      EXPECT_EQ(grown.open_button.y, grown.quit_button.y);
      EXPECT_GE(grown.open_button.y, grown.message.y + grown.message.height);
      EXPECT_GE(grown.window.height - fitting.window.height, growth - 1);
      EXPECT_EQ(grown.window.width, fitting.window.width);
    }
  }
}

}  // namespace
}  // namespace orvanta::platform
