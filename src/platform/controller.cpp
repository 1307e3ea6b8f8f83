#include "platform/controller.h"

namespace orvanta::platform {

namespace {

constexpr int kDesignDpi = 96;
constexpr int kMessageHeight = 68;

// `value` designed at 96 dpi, on a monitor at `dpi`, rounded to the nearest pixel.
int Scaled(int value, int dpi) {
  return (value * dpi + kDesignDpi / 2) / kDesignDpi;
}

}  // namespace

ControllerLayout LayoutController(int dpi, int message_height) {
  if (dpi <= 0) dpi = kDesignDpi;
  // The growth the text needs, in designed pixels (rounded up).
  const int needed = (message_height * kDesignDpi + dpi - 1) / dpi;
  const int extra = needed > kMessageHeight ? needed - kMessageHeight : 0;
  const auto box = [dpi](int x, int y, int width, int height) {
    return ControlBox{Scaled(x, dpi), Scaled(y, dpi), Scaled(width, dpi), Scaled(height, dpi)};
  };
  ControllerLayout layout;
  layout.window = box(180, 180, 480, 190 + extra);
  layout.message = box(18, 16, 430, kMessageHeight + extra);
  if (layout.message.height < message_height) layout.message.height = message_height;
  layout.open_button = box(18, 98 + extra, 210, 36);
  layout.quit_button = box(244, 98 + extra, 200, 36);
  return layout;
}

}  // namespace orvanta::platform
