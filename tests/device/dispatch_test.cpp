/*
 * Sends a request through the link, feeds a reply in through the serial layer and checks what the
 * dispatcher makes of it. An intact reply goes into the register image and onto the form, with the
 * raw frame in Edit2; a damaged or refused one raises a warning box. Replies to memory requests
 * also go to the download hooks, which a recording class stands in for. Several tests skip the
 * serial layer and hand a frame straight to the dispatcher, to reach cases the link itself would
 * not pass on.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "device/reply_dispatcher.h"
#include "modbus/frames.h"
#include "tests/support/link_rig.h"

namespace {

// A link with a request in flight, a reply fed through the serial layer, then dispatched.
class Dispatch : public ::testing::Test, protected PageRig {
  protected:
    Dispatch() { comm.attach(&form); }

    void answer(std::uint16_t start, std::uint16_t count, const Bytes& reply) {
        {
            // The inner scope ends the command before the reply is fed, so the request is complete
            // by then.
            auto c = comm.command();
            ASSERT_TRUE(c);
            c.read_registers(start, count);
        }
        feed(reply);
        dispatcher.dispatch_reply();
    }
    std::string text(const char* control) { return form.control(control).text; }

    // The rig is a base class and so is built before this member, which makes its parts valid to
    // bind here. The dispatcher follows later changes of english, which the tests rely on to
    // switch language.
    ReplyDispatcher dispatcher{comm, image, form, english, state};
};

TEST_F(Dispatch, DeviceInformationAndLiveStatusAreStoredAndShown) {
    answer(0, 5, words_reply({1234, 0x010A, 350, 9, 9}));
    EXPECT_EQ(text("Label28"), "1234");
    // The version word is split into bytes: 0x01 before the point and 0x0A, in decimal, after it.
    EXPECT_EQ(text("Label29"), "V1.10");
    EXPECT_EQ(text("Label30"), "3.50");

    std::vector<std::uint16_t> status(22, 0);
    // Lets the test name registers by address: register 16 is element 0 and 37 the last of the 22.
    auto at = [&](int reg) -> std::uint16_t& { return status[reg - 16]; };
    at(16) = 0xFF9C;
    at(17) = 0xFED4;  // -300
    at(18) = 1;
    at(19) = 0xFFFF;
    at(20) = 0xFFFE;
    at(21) = 100;
    at(22) = 300;
    at(24) = 1;
    at(26) = 505;
    at(28) = 1;
    at(30) = 14;
    at(31) = 0xFFFB;
    at(37) = 0xFFFF;
    answer(16, 22, words_reply(status));
    EXPECT_EQ(text("Label33"), "-1.00");
    EXPECT_EQ(text("Label34"), "-300");
    EXPECT_EQ(text("Label37"), "完成");
    EXPECT_EQ(text("Label35"), "-2");
    EXPECT_EQ(text("Label38"), "100");
    EXPECT_EQ(text("Label39"), "300");
    // No register in the reply holds -200; this label is worked out from others.
    EXPECT_EQ(text("Label41"), "-200");
    EXPECT_EQ(text("Label42"), "高");
    EXPECT_EQ(text("Label43"), "低");
    EXPECT_EQ(text("Label44"), "50.5");
    // Registers 28 and 29 form one count: 1 * 65536 + 0.
    EXPECT_EQ(text("Label46"), "65536");
    EXPECT_EQ(text("Label47"), "未知异常");
    EXPECT_EQ(text("Label140"), "-0.5");
    EXPECT_EQ(text("Label12"), "未达到");
    EXPECT_EQ(text("Label155"), "65535");
    // The frame has 3 bytes in front, 44 of data and 2 of CRC, 49 in all, each shown as two hex
    // digits and a blank.
    EXPECT_EQ(text("Edit2").size(), 49u * 3);
}

TEST_F(Dispatch, FaultTextsInBothLanguages) {
    struct Case {
        std::uint16_t code;
        bool english;
        const char* shown;
    };
    // Codes without a text of their own, here 14 and 65535, share the unknown-fault text.
    const Case cases[] = {{0, false, "无"},           {0, true, "none"},
                          {10, false, "485通信中断"}, {11, true, "Lack phase"},
                          {13, true, "High TEMP"},    {14, true, "Unknow err"},
                          {65535, false, "未知异常"}};
    for (const auto& c : cases) {
        english = c.english ? 1 : 0;
        answer(30, 1, words_reply({c.code}));
        EXPECT_EQ(text("Label47"), c.shown) << c.code;
    }
}

TEST_F(Dispatch, SwappedCrcWarnsAndChangesNothing) {
    answer(17, 1, words_reply({5}));
    EXPECT_EQ(text("Label34"), "5");
    const std::string previous = text("Edit2");
    Bytes bad = words_reply({6});
    // The reply to a read of one register is 7 bytes long, so 5 and 6 are its CRC. The data stays
    // well formed, and the checksum alone condemns the frame.
    std::swap(bad[5], bad[6]);
    answer(17, 1, bad);
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0],
              (ui::MessageBox{ui::BoxKind::Warning, "警告：", "通信数据检测错误！"}));
    // The label, the image and the frame display all keep what the good reply before left there.
    EXPECT_EQ(text("Label34"), "5");
    EXPECT_EQ(image.word(17), 5);
    EXPECT_EQ(text("Edit2"), previous);
}

// The CRC is correct here, so only the length can give the frame away: two registers need four
// data bytes.
TEST_F(Dispatch, ReplyWithAnotherByteCountThanRequestedIsNotStored) {
    // five data bytes cannot answer a read of two registers
    answer(16, 2, with_crc({0x01, 0x03, 0x05, 0x00, 0x07, 0x00, 0x08, 0x09}));
    EXPECT_EQ(image.word(16), 0);
    EXPECT_EQ(image.word(17), 0);
    EXPECT_EQ(text("Edit2"), "");
}

TEST_F(Dispatch, ExceptionWarnsThenShowsTheFrame) {
    english = 1;
    // A refusal carries the requested function with its top bit set, 0x03 becoming 0x83, followed
    // by a single code byte.
    answer(0, 5, with_crc({0x01, 0x83, 0x02}));
    ASSERT_EQ(form.boxes().size(), 1u);
    EXPECT_EQ(form.boxes()[0],
              (ui::MessageBox{ui::BoxKind::Warning, "warning：", "Device reply error！"}));
    EXPECT_EQ(text("Edit2"), "01 83 02 C0 F1 ");
    // The frame is shown only after the box (which the dispatcher waits on).
    std::vector<std::string> events;
    // The log keeps boxes and control changes in one sequence, which separate lists of each could
    // not show. Only the last two entries are compared, as sending the request may log changes
    // too.
    for (const auto& event : form.log()) {
        if (const auto* box = std::get_if<ui::MessageBox>(&event)) {
            events.push_back("box " + box->text);
        } else {
            const auto& change = std::get<ui::ControlUpdate>(event);
            events.push_back(change.control + " " + change.text);
        }
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()),
              (std::vector<std::string>{"box Device reply error！", "Edit2 01 83 02 C0 F1 "}));
}

// What the download hears of memory replies, in the order of the form's log.
class RecordingDownload final : public DownloadHooks {
  public:
    // The form is kept to count its boxes at the moment a refusal is reported.
    explicit RecordingDownload(ui::MemoryForm& form) : form_(form) {}
    void show_program_info(std::span<const std::uint8_t> reply, ui::UiSink& shown) override {
        calls.push_back("info " + std::to_string(reply.size()));
        shown.update(ui::ControlUpdate::set_text("Label117", "seen"));
    }
    void advance_download(std::uint32_t start_addr) override {
        calls.push_back("advance " + std::to_string(start_addr));
    }
    bool verify_read(std::uint32_t start_addr, std::span<const std::uint8_t> reply) override {
        calls.push_back("verify " + std::to_string(start_addr) + " " +
                        std::to_string(reply.size()));
        // True claims the reply for a read-back, and the dispatcher then does not offer it as
        // program info.
        return claim_reads;
    }
    void download_refused(std::uint32_t start_addr) override {
        // The warning must already have been dismissed.
        calls.push_back("refused " + std::to_string(start_addr) + " after " +
                        std::to_string(form_.boxes().size()) + " box");
    }
    std::vector<std::string> calls;
    bool claim_reads = false;  // a read-back in flight takes every 0x40 reply it answers

  private:
    ui::MemoryForm& form_;
};

TEST_F(Dispatch, MemoryRepliesReachTheDownload) {
    // Of the two damaged replies, this one has its CRC bytes swapped, and the other has a data bit
    // flipped under an unchanged CRC.
    Bytes damaged_ack = with_crc({0x01, 0x41, 0x08, 0x03, 0xC0, 0x80, 0x00, 0x20});
    std::swap(damaged_ack[8], damaged_ack[9]);
    Bytes damaged_read = words_reply({1, 2});
    damaged_read[4] ^= 0x01;
    struct Case {
        const char* name;
        std::uint8_t function;  // of the request: 0x40, 0x41 or 0x03
        std::uint32_t start;
        Bytes reply;
        std::vector<std::string> calls;
        const char* box;  // nullptr: none
        bool read_back = false;
    };
    // Four words, 20, 123, 0 and 0, make 16 data bytes; with 3 in front and 2 of CRC that is the
    // 21 the hooks report.
    const Bytes header =
        with_crc({0x01, 0x40, 0x10, 0, 0, 0, 20, 0, 0, 0, 123, 0, 0, 0, 0, 0, 0, 0, 0});
    // The calls hold addresses in decimal: 134463488 is 0x0803C000. An intact 0x40 reply is
    // offered to verify_read first, and to the program info only if unclaimed and read from
    // 0x0803C000. Refused and damaged memory replies reach download_refused after their box has
    // been shown; a failed register read tells the download nothing.
    const Case cases[] = {
        {"program info", 0x40, 0x0803C000, header, {"verify 134463488 21", "info 21"}, nullptr},
        {"memory elsewhere", 0x40, 0x0803C010, header, {"verify 134463504 21"}, nullptr},
        {"read-back at the program's start",
         0x40,
         0x0803C000,
         header,
         {"verify 134463488 21"},
         nullptr,
         true},
        {"read-back refused",
         0x40,
         0x0803C080,
         with_crc({0x01, 0xC0, 0x02}),
         {"refused 134463616 after 1 box"},
         "设备回复错误！"},
        {"chunk acknowledged",
         0x41,
         0x0803C080,
         with_crc({0x01, 0x41, 0x08, 0x03, 0xC0, 0x80, 0x00, 0x20}),
         {"advance 134463616"},
         nullptr},
        {"chunk refused",
         0x41,
         0x0803C080,
         with_crc({0x01, 0xC1, 0x04}),
         {"refused 134463616 after 1 box"},
         "设备回复错误！"},
        {"chunk damaged",
         0x41,
         0x0803C080,
         damaged_ack,
         {"refused 134463616 after 1 box"},
         "通信数据检测错误！"},
        {"read refused", 0x03, 16, with_crc({0x01, 0x83, 0x02}), {}, "设备回复错误！"},
        {"read damaged", 0x03, 16, damaged_read, {}, "通信数据检测错误！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingDownload download(form);
        download.claim_reads = c.read_back;
        dispatcher.set_download_hooks(&download);
        form.clear_boxes();
        form.clear_updates();
        // Each round starts with no request outstanding, whatever the last one left behind.
        comm.waiting = 0;
        {
            auto cmd = comm.command();
            ASSERT_TRUE(cmd);
            if (c.function == 0x40) {
                cmd.read_memory(c.start, 4);
            } else if (c.function == 0x41) {
                // 32 words are 0x20, the count which the acknowledgement repeats after the start
                // address.
                const std::vector<std::uint32_t> words(32, 7);
                cmd.write_memory(c.start, words);
            } else {
                cmd.read_registers(static_cast<std::uint16_t>(c.start), 2);
            }
        }
        feed(c.reply);
        dispatcher.dispatch_reply();
        // The recorder lives only for this round, so the dispatcher must let go of it before the
        // next.
        dispatcher.set_download_hooks(nullptr);
        EXPECT_EQ(download.calls, c.calls);
        const auto boxes = form.boxes();
        // The count has to hold before the first box is looked at below.
        ASSERT_EQ(boxes.size(), c.box != nullptr ? 1u : 0u);
        if (c.box != nullptr) {
            EXPECT_EQ(boxes[0].text, c.box);
        }
        // What the program info shows reaches the window with the frame.
        if (download.calls.size() > 1 && download.calls[1].starts_with("info")) {
            EXPECT_EQ(text("Label117"), "seen");
        }
    }
}

TEST_F(Dispatch, WriteAcknowledgementOnlyShowsTheFrame) {
    {
        auto c = comm.command();
        c.write_register(48, 0);
    }
    const Bytes ack = with_crc({0x01, 0x06, 0x00, 0x30, 0x00, 0x00});
    serial.queue(ack);
    comm.receive_handler("ttyX");
    // Drops the changes made while sending and receiving, so the single update counted below is
    // the dispatcher's own.
    form.clear_updates();
    dispatcher.dispatch_reply();
    const auto updates = form.updates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].control, "Edit2");
    EXPECT_TRUE(form.boxes().empty());
}

TEST_F(Dispatch, PairShownFromItsSecondWordUsesTheStoredFirstWord) {
    // The reply brings only register 20. The high word comes from the image: 1 * 65536 + 2 =
    // 65538.
    image.set_word(19, 1);
    answer(20, 1, words_reply({2}));
    EXPECT_EQ(text("Label35"), "65538");
}

TEST_F(Dispatch, RegistersBeyondTheImageAreDropped) {
    std::vector<std::uint16_t> words(10, 0x1111);
    // The read spans 250 to 259, but the image ends at 255. The last four words must be dropped
    // and not wrap round to registers 0 to 3.
    answer(250, 10, words_reply(words));
    EXPECT_EQ(image.word(255), 0x1111);
    EXPECT_EQ(image.word(0), 0);
    EXPECT_EQ(image.word(4), 0);
}

TEST_F(Dispatch, AFrameTooShortForItsFunctionStoresNothing) {
    // A CRC-valid frame of address, function 03 and byte count 0x40 only.
    const Bytes frame{0x01, 0x03, 0x40, 0x21};
    ASSERT_TRUE(modbus::reply_intact(frame));
    // The frame is put straight into the reply buffer, past the receiving code.
    std::copy(frame.begin(), frame.end(), comm.reply.begin());
    comm.reply_len = static_cast<std::int32_t>(frame.size());
    dispatcher.dispatch_reply();
    for (int a = 0; a < 256; ++a)
        ASSERT_EQ(image.word(static_cast<std::uint8_t>(a)), 0) << a;
    // An intact frame is shown even though nothing in it could be stored.
    EXPECT_EQ(text("Edit2"), "01 03 40 21 ");
}

TEST_F(Dispatch, NothingBeyondTheRequestedRangeIsStored) {
    // Handed on directly: four registers in a reply to a read of two at 64.
    dispatcher.dispatch({words_reply({1, 2, 3, 4}), 64, 4});
    EXPECT_EQ(image.word(64), 1);
    EXPECT_EQ(image.word(65), 2);
    EXPECT_EQ(image.word(66), 0);
    EXPECT_EQ(image.word(67), 0);
}

// The reply has 49 bytes, so 392 flips are tried, once with the frame fed whole and once byte by
// byte. Whichever way a round ends, no damaged word may reach the image.
TEST_F(Dispatch, EverySingleBitFlipOfAStatusReplyEndsInTheCrcWarningOrTheTimeout) {
    use_manual_clock();
    std::vector<std::uint16_t> words(22);
    // Every word is different and none is zero, so any that got stored would show up against the
    // empty image.
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(0x0101 * (i + 1));
    const Bytes good = words_reply(words);
    int warned = 0, timed_out = 0;
    for (bool one_by_one : {false, true}) {
        for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
            SCOPED_TRACE(testing::Message() << "bit " << bit << (one_by_one ? " split" : ""));
            Bytes flipped = good;
            // Bit 19, for example, is bit 3 of byte 2, the byte count. A flip there can change how
            // long a frame the receiver expects, not just its checksum.
            flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
            form.clear_boxes();
            clock.advance(std::chrono::seconds(2));  // past any quiet time of the last round
            {
                auto c = comm.command(false);
                ASSERT_TRUE(c);
                c.read_registers(16, 22);
            }
            if (one_by_one) {
                for (std::uint8_t b : flipped)
                    feed({b});
            } else {
                feed(flipped);
            }
            // A length above zero means that the receiver took the bytes for a complete frame and
            // handed it on.
            if (comm.reply_len > 0) {
                dispatcher.dispatch_reply();
                ASSERT_EQ(form.boxes().size(), 1u);
                EXPECT_EQ(form.boxes()[0].text, "通信数据检测错误！");
                ++warned;
            } else {
                // Still waiting: the time-out follows.
                ASSERT_EQ(comm.waiting, 1);
                // Makes the request old enough for take_timeout to give it up, which also frees
                // the link for the next round.
                age(100);
                ASSERT_TRUE(comm.take_timeout().taken);
                ++timed_out;
            }
            for (int a = 0; a < 256; ++a)
                ASSERT_EQ(image.word(static_cast<std::uint8_t>(a)), 0) << a;
        }
    }
    // Both endings must occur, or one branch above would have gone untested without notice.
    EXPECT_GT(warned, 0);
    EXPECT_GT(timed_out, 0);
}

}  // namespace
