/*
 * Exercises both ends of the result channel: values sent before the sender goes still come out in
 * order, and only then does the receiver report disconnection. Sending to a gone receiver hands
 * the value back.
 */
#include "window/result_channel.hpp"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

using Status = ResultReceiver::Status;

TEST(ResultChannel, DeliversInOrderThenTellsEmptyFromDisconnected) {
    auto [sender, receiver] = make_result_channel();
    EXPECT_EQ(receiver.try_receive().status, Status::Empty);
    // A false result means the channel took the value; a true one carries the value back.
    EXPECT_FALSE(sender.send(StepResult::failure("primeiro")));
    EXPECT_FALSE(sender.send(StepResult::success()));
    { ResultSender gone = std::move(sender); }
    // Values queued before the sending end went still arrive.
    auto first = receiver.try_receive();
    ASSERT_EQ(first.status, Status::Received);
    EXPECT_EQ(first.value->message(), "primeiro");
    auto second = receiver.try_receive();
    ASSERT_EQ(second.status, Status::Received);
    EXPECT_TRUE(second.value->ok());
    // Disconnected appears only once the queue is drained, so a late poll loses no result.
    EXPECT_EQ(receiver.try_receive().status, Status::Disconnected);
}

TEST(ResultChannel, SendToAGoneReceiverGivesTheValueBack) {
    auto [sender, receiver] = make_result_channel();
    { ResultReceiver gone = std::move(receiver); }
    const auto back = sender.send(StepResult::failure("não foi possível criar D:\\x"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->message(), "não foi possível criar D:\\x");
}

TEST(ResultChannel, AnEndMovedOntoAnotherReleasesTheOneItReplaces) {
    auto [first_sender, first_receiver] = make_result_channel();
    auto [second_sender, second_receiver] = make_result_channel();
    // Move assignment drops the sender of the first channel, so its receiver disconnects, while
    // the second channel keeps working through its new holder.
    first_sender = std::move(second_sender);
    EXPECT_EQ(first_receiver.try_receive().status, Status::Disconnected);
    EXPECT_FALSE(first_sender.send(StepResult::success()));
    EXPECT_EQ(second_receiver.try_receive().status, Status::Received);
}

}  // namespace
}  // namespace kavrel
