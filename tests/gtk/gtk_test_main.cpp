#include <gtk/gtk.h>
#include <gtest/gtest.h>

// GTK needs its display before the first window; the tray alone needs none.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  gtk_init_check(&argc, &argv);
  return RUN_ALL_TESTS();
}
