#include "platform/x11_rules/incr_transfer.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvane::x11_rules {
namespace {

TEST(IncrTransferTest, ChunksArriveWholeAndInOrderEndingWithOneEmptyChunk) {
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 540000u}) {
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + i % 26);
    IncrSender sender(data, 4096);
    IncrReceiver receiver(sender.size(), 1 << 20);
    int chunks = 0;
    IncrReceiver::Step step = IncrReceiver::Step::more;
    while (step == IncrReceiver::Step::more) {
      ASSERT_FALSE(sender.done());
      const std::string_view chunk = sender.next_chunk();
      EXPECT_LE(chunk.size(), 4096u);
      step = receiver.append(chunk);
      ++chunks;
    }
    EXPECT_EQ(step, IncrReceiver::Step::done);
    EXPECT_TRUE(sender.done());
    EXPECT_EQ(chunks, static_cast<int>((size + 4095) / 4096) + 1) << size;
    EXPECT_EQ(receiver.take(), data) << size;
  }
}

TEST(IncrTransferTest, RefusesMoreThanItsBoundAndKeepsChunksWithinTheRequestLimit) {
  IncrReceiver receiver(1u << 30, 10);  // a size hint is not trusted for the reservation
  EXPECT_EQ(receiver.append("12345"), IncrReceiver::Step::more);
  EXPECT_EQ(receiver.append("67890"), IncrReceiver::Step::more);
  EXPECT_EQ(receiver.append("x"), IncrReceiver::Step::too_large);
  EXPECT_TRUE(receiver.take().empty());

  EXPECT_EQ(property_limit(65535), 65535u * 4 - 24) << "the core protocol's limit";
  EXPECT_EQ(property_limit(4194303), 256u * 1024) << "BIG-REQUESTS";
  EXPECT_EQ(property_limit(0), 1024u);
}

}  // namespace
}  // namespace mirvane::x11_rules
