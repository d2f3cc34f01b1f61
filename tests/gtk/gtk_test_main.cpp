#include "platform/gtk/gtk_main_window.h"
#include <gtest/gtest.h>

// GTK needs its display before the first window; the tray alone needs none.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  mirvane::gtk::init_toolkit(argc, argv);
  return RUN_ALL_TESTS();
}
