/*
 * Checks the circular byte queue on a 16-byte store filled with 'a' to 'p', so each letter read
 * back shows the offset it came from and reads across the end can be compared as strings. place()
 * sets the read and write positions directly, so a test can start mid-ring. The queue holds at
 * most 15 of its 16 bytes, which leaves in == out for empty. The death test depends on the queue's
 * assertion texts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "common/cirq.h"

namespace {

struct Ring : ::testing::Test {
    char storage[16];
    CircularQueue q;
    void SetUp() override
    {
        for (int i = 0; i < 16; i++)
            storage[i] = static_cast<char>('a' + i);
        cirq_setup(&q, storage, sizeof storage);
    }
    // Places the queue's positions at byte offsets of the storage.
    void place(int out, int in)
    {
        q.out = storage + out;
        q.in = storage + in;
    }
};

TEST_F(Ring, NewQueueKeepsOneByteFree)
{
    EXPECT_EQ(cirq_can_read(&q), 0);
    EXPECT_EQ(cirq_can_write(&q), 15);
    EXPECT_EQ(cirq_can_write_contiguous(&q), 15);
}

TEST_F(Ring, FillingStopsOneBeforeTheEnd)
{
    cirq_move_in(&q, 15);
    EXPECT_EQ(cirq_can_read(&q), 15);
    EXPECT_EQ(cirq_can_write(&q), 0);
    EXPECT_EQ(cirq_can_write_contiguous(&q), 0);
    EXPECT_EQ(q.in, storage + 15);
}

TEST_F(Ring, WriteUpToTheEndWrapsIn)
{
    place(4, 14);
    // From 4 to 14 there are two bytes up to the end and five in all, since one byte before out
    // stays free.
    EXPECT_EQ(cirq_can_write_contiguous(&q), 2);
    EXPECT_EQ(cirq_can_write(&q), 5);
    // Moving in by exactly the room left before the end wraps in back to the start; then offsets
    // 4..15 (12 bytes) are readable and 0..2 are writable in one run.
    cirq_move_in(&q, 2);
    EXPECT_EQ(q.in, storage);
    EXPECT_EQ(cirq_can_read(&q), 12);
    EXPECT_EQ(cirq_can_write_contiguous(&q), 3);
}

TEST_F(Ring, ReadAcrossTheEndCopiesInOrder)
{
    // 13 to 3 crosses the end: n, o, p, then a, b, c.
    place(13, 3);
    ASSERT_EQ(cirq_can_read(&q), 6);
    char got[7] = {};
    cirq_read(&q, got, 6);
    EXPECT_STREQ(got, "nopabc");
    EXPECT_EQ(q.out, storage + 3);
    EXPECT_EQ(cirq_can_read(&q), 0);
}

TEST_F(Ring, PeekWrapsWithoutConsuming)
{
    place(15, 4);
    EXPECT_EQ(cirq_peek_byte(&q, 0), 'p');
    EXPECT_EQ(cirq_peek_byte(&q, 2), 'b');
    EXPECT_EQ(cirq_can_read(&q), 5);
}

TEST_F(Ring, DiscardAndSingleBytes)
{
    place(14, 3);
    // A null buffer discards the bytes: 14 + 3 wraps to offset 1.
    cirq_read(&q, nullptr, 3);
    EXPECT_EQ(q.out, storage + 1);
    EXPECT_EQ(cirq_read_byte(&q), 'b');
    EXPECT_EQ(cirq_read_byte(&q), 'c');
    EXPECT_EQ(cirq_can_read(&q), 0);
    cirq_read(&q, nullptr, 0);
    EXPECT_EQ(q.out, storage + 3);
}

TEST_F(Ring, MoveInWrappedTakesTheOverhang)
{
    place(8, 12);
    // Four bytes reach the end and two wrap to offsets 0 and 1, so readable is 8 + 2 = 10.
    cirq_move_in_wrapped(&q, 6);
    EXPECT_EQ(q.in, storage + 2);
    EXPECT_EQ(cirq_can_read(&q), 10);
}

TEST_F(Ring, ManyWrapsKeepTheByteStream)
{
    // A producer and consumer with coprime step sizes cross the end often.
    unsigned char next_in = 0, next_out = 0;
    for (int round = 0; round < 200; round++) {
        // Both counters wrap at 256 together, so any lost or reordered byte fails the comparison.
        int n = cirq_can_write_contiguous(&q);
        if (n > 7)
            n = 7;
        for (int i = 0; i < n; i++)
            q.in[i] = static_cast<char>(next_in++);
        cirq_move_in(&q, n);
        int r = cirq_can_read(&q);
        if (r > 5)
            r = 5;
        unsigned char got[5];
        cirq_read(&q, got, r);
        for (int i = 0; i < r; i++)
            ASSERT_EQ(got[i], next_out++);
    }
}

TEST(RingDeath, ReadingMoreThanHeldStops)
{
    char storage[8];
    CircularQueue q;
    cirq_setup(&q, storage, 8);
    EXPECT_DEATH(cirq_read(&q, nullptr, 1), "bytes <= cirq_can_read\\(q\\)");
    EXPECT_DEATH(cirq_peek_byte(&q, 0), "cirq_can_read\\(q\\) > offset");
    EXPECT_DEATH(cirq_read_byte(&q), "q->in != q->out");
    EXPECT_DEATH(cirq_move_in(&q, 9), "q->in <= q->data.end");
}

}  // namespace
