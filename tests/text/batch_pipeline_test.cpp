#include "text/batch_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirvane {
namespace {

// Batch i is the text "<i>"; its work writes "[<i>:<worker>]" and the sink keeps the numbers.
struct Batches {
  explicit Batches(std::size_t bound) : in_flight(bound) {}
  std::size_t in_flight;
  std::atomic<std::size_t> sunk{0};
  std::atomic<bool> over_bound{false}, bad_worker{false};
  std::vector<std::size_t> order;
  std::size_t fail_at = SIZE_MAX;

  BatchPipeline::Work work(unsigned threads) {
    return [this, threads](unsigned worker, std::string_view in, std::size_t offset, std::string& out) {
      const std::size_t i = std::stoul(std::string(in));
      // A batch taken by a worker was submitted, so at most in_flight - 1 after the oldest one
      // not yet sunk.
      if (i >= sunk.load() + in_flight) over_bound = true;
      if (worker >= std::max(threads, 1u) || offset != 10 * i) bad_worker = true;
      if (i == fail_at) throw std::runtime_error("batch " + std::to_string(i) + " failed");
      out.assign(in);
    };
  }
  BatchPipeline::Sink sink() {
    return [this](std::string_view s) {
      order.push_back(std::stoul(std::string(s)));
      ++sunk;
    };
  }
};

TEST(BatchPipeline, HandsManyBatchesOnInOrderWithinTheBound) {
  for (const unsigned threads : {0u, 1u, 3u, 8u}) {
    for (const std::size_t in_flight : {1u, 2u, 5u}) {
      Batches run{in_flight};
      {
        BatchPipeline pipeline(threads, in_flight, run.work(threads), run.sink());
        for (std::size_t i = 0; i < 500; ++i) pipeline.submit(std::to_string(i), 10 * i);
        pipeline.finish();
        EXPECT_LE(pipeline.most_in_flight(), in_flight);
        // Reused: the same workers take a second series.
        for (std::size_t i = 500; i < 600; ++i) pipeline.submit(std::to_string(i), 10 * i);
        pipeline.finish();
      }
      std::vector<std::size_t> expected(600);
      for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
      EXPECT_EQ(run.order, expected) << threads << " threads, " << in_flight << " in flight";
      EXPECT_FALSE(run.over_bound) << threads << " threads, " << in_flight << " in flight";
      EXPECT_FALSE(run.bad_worker) << threads << " threads";
    }
  }
}

TEST(BatchPipeline, ReportsAWorkersFailureAfterTheBatchesBeforeIt) {
  for (const unsigned threads : {0u, 4u}) {
    Batches run{6};
    run.fail_at = 40;
    try {
      BatchPipeline pipeline(threads, run.in_flight, run.work(threads), run.sink());
      for (std::size_t i = 0; i < 100; ++i) pipeline.submit(std::to_string(i), 10 * i);
      pipeline.finish();
      ADD_FAILURE() << "no error, " << threads << " threads";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "batch 40 failed");
    }
    ASSERT_EQ(run.order.size(), 40u) << threads << " threads";  // none after the failed batch
    for (std::size_t i = 0; i < run.order.size(); ++i) EXPECT_EQ(run.order[i], i);
  }
}

// A sink that fails (a full disk) stops the pipeline; its workers end with it.
TEST(BatchPipeline, StopsWhenTheSinkFails) {
  Batches run{4};
  BatchPipeline::Sink failing = [&](std::string_view s) {
    if (s == "9") throw std::runtime_error("disk full");
    run.order.push_back(std::stoul(std::string(s)));
  };
  BatchPipeline pipeline(4, run.in_flight, run.work(4), failing);
  EXPECT_THROW(
      {
        for (std::size_t i = 0; i < 100; ++i) pipeline.submit(std::to_string(i), 10 * i);
        pipeline.finish();
      },
      std::runtime_error);
  EXPECT_EQ(run.order.size(), 9u);
}

}  // namespace
}  // namespace mirvane
