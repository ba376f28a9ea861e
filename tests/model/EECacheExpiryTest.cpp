#include "model/site/EECacheExpiry.h"

#include "Recorders.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using std::chrono::seconds;

class EECacheExpiryTest : public ::testing::Test {
  protected:
    std::shared_ptr<EEManualClock> clock = std::make_shared<EEManualClock>();
    test::LogCapture log;
    EECacheExpiry expiry{"expiring cache for EEGroup", clock};

    int expiryLines() const {
        int count = 0;
        for (const auto& line : log.lines()) {
            count += line == "expiring cache for EEGroup";
        }
        return count;
    }
};

TEST_F(EECacheExpiryTest, StaleAtCreationWithoutLogging) {
    EXPECT_TRUE(expiry.cacheIsDirty());
    EXPECT_TRUE(expiry.noticeStale());
    EXPECT_EQ(expiryLines(), 0);
}

TEST_F(EECacheExpiryTest, FreshUntilTheNextTickAfterAReload) {
    clock->advance(seconds(10));
    expiry.markReloaded();
    EXPECT_FALSE(expiry.noticeStale());
    // Tick 1 falls 30 s after creation, not 30 s after the reload.
    clock->advance(seconds(19));
    EXPECT_FALSE(expiry.noticeStale());
    clock->advance(seconds(1));
    EXPECT_TRUE(expiry.cacheIsDirty());
    EXPECT_TRUE(expiry.noticeStale());
    EXPECT_EQ(expiryLines(), 1);
    // Noticed once: asking again, or after more ticks, logs no more.
    EXPECT_TRUE(expiry.noticeStale());
    clock->advance(seconds(90));
    EXPECT_TRUE(expiry.noticeStale());
    EXPECT_EQ(expiryLines(), 1);
}

TEST_F(EECacheExpiryTest, OneReloadPerTick) {
    int reloads = 0;
    // Accessed every 5 s for 2 minutes: one reload at creation and one per tick.
    for (int second = 0; second < 120; second += 5) {
        if (expiry.noticeStale()) {
            ++reloads;
            expiry.markReloaded();
        }
        clock->advance(seconds(5));
    }
    EXPECT_EQ(reloads, 4);
    EXPECT_EQ(expiryLines(), 3);
}

TEST_F(EECacheExpiryTest, MarkStaleLogsOnlyAsATickOnAFreshList) {
    expiry.markStale(true); // already stale: no line
    EXPECT_EQ(expiryLines(), 0);
    expiry.markReloaded();
    expiry.markStale(); // a change: no line
    EXPECT_TRUE(expiry.cacheIsDirty());
    EXPECT_EQ(expiryLines(), 0);
    expiry.markReloaded();
    expiry.markStale(true);
    EXPECT_TRUE(expiry.noticeStale());
    EXPECT_EQ(expiryLines(), 1);
}

} // namespace
} // namespace quillet
