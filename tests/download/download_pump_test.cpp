// The download pump and its progress on an in-memory link: the test plays the worker
// (dispatcher, then pump) and the tick timer, and answers each chunk as the board would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/reply_dispatcher.h"
#include "download/user_program_page.h"
#include "tests/support/link_rig.h"
#include "tests/support/program_files.h"
#include "tests/support/temp_dir.h"

namespace {

using Words = std::vector<std::uint32_t>;

constexpr const char* kPartial = "程序下载未完成：板上程序不完整，请重新下载！";

struct Chunk {
    std::uint32_t address;
    std::size_t words;
};

std::uint32_t be32(const Bytes& f, std::size_t at) {
    return static_cast<std::uint32_t>(f[at]) << 24 | static_cast<std::uint32_t>(f[at + 1]) << 16 |
           static_cast<std::uint32_t>(f[at + 2]) << 8 | f[at + 3];
}

class Download : public ::testing::Test, protected PageRig {
  protected:
    Download() {
        // The link's send times and the test's ticks on one clock: a slow machine must not
        // make ticks fall before the send they age.
        use_manual_clock();
        comm.attach(&form, [this] { ++wakes; });
        dispatcher.set_download_hooks(&page);
    }

    void load(const Words& program, const std::string& name = "p.uprg") {
        write_program(dir.file(name), program);
        form.answer_open(dir.file(name));
        page.Button21Click();
        ASSERT_EQ(form.control("Edit40").text, dir.file(name));
    }
    // One pass of the worker after the time-out report.
    void worker_pass() {
        dispatcher.dispatch_reply();
        download.pump(comm, form, english != 0);
    }
    // The 0x41 request last written, if it is one and nothing was written since `seen`.
    std::optional<Bytes> sent_since(std::size_t seen) {
        const auto frames = serial.frames();
        if (frames.size() != seen + 1 || frames.back()[1] != 0x41)
            return std::nullopt;
        return frames.back();
    }
    // The board's acknowledgement of a chunk: its first eight bytes again.
    void acknowledge(const Bytes& chunk) {
        feed(with_crc(Bytes(chunk.begin(), chunk.begin() + 8)));
    }

    std::vector<int> bar_values() {
        std::vector<int> values;
        for (const auto& u : form.updates()) {
            if (u.control == "ProgressBar1")
                values.push_back(u.value);
        }
        return values;
    }
    std::size_t boxes_saying(const char* text) {
        std::size_t n = 0;
        for (const auto& b : form.boxes())
            n += b.text == text;
        return n;
    }

    // Runs a download to its end, each chunk acknowledged: the chunks that went out, each
    // checked against the program. The pacing is checked on the way: no chunk before the
    // write lock of the previous one was released.
    std::vector<Chunk> run(const Words& program) {
        std::vector<Chunk> chunks;
        for (int guard = 0; guard < 100 && download.state().active == 1; ++guard) {
            const std::size_t seen = serial.frames().size();
            worker_pass();
            const auto chunk = sent_since(seen);
            if (!chunk) {
                ADD_FAILURE() << "no chunk went out";
                break;
            }
            const std::uint32_t address = be32(*chunk, 2);
            const std::size_t words = static_cast<std::size_t>((*chunk)[6] << 8 | (*chunk)[7]);
            chunks.push_back({address, words});
            const std::size_t first = (address - kProgramBase) / 4;
            for (std::size_t i = 0; i < words; ++i)
                EXPECT_EQ(be32(*chunk, 9 + 4 * i), program.at(first + i)) << "word " << first + i;
            acknowledge(*chunk);
            worker_pass();
            if (download.state().active == 0)
                break;
            age(49);
            worker_pass();
            EXPECT_EQ(serial.frames().size(), seen + 1) << "a chunk went out within 0.5 s";
            const int before = wakes;
            age(1);
            EXPECT_EQ(wakes, before + 1) << "the release of the write lock did not wake the worker";
        }
        return chunks;
    }

    TempDir dir;
    int wakes = 0;
    ProgramImage program_image{};
    // The window's operation on the line, as its context wires it.
    LineOperation line;
    PRO_LOAD download;
    const bool wired = [this] {
        line.attach(&form);
        download.set_line_operation(&line);
        return true;
    }();
    ReplyDispatcher dispatcher{comm, image, form, english, state};
    UserProgramPage page{comm, program_image, download, form, form, english, [this] { ++wakes; }};
};

TEST_F(Download, ChunksAndProgressBySize) {
    struct Case {
        std::uint32_t steps;
        std::vector<Chunk> chunks;
        std::vector<int> bar;  // after the start's 0
    };
    std::vector<Chunk> full;
    for (std::uint32_t r = 0; r < 512; r += 8)
        full.push_back({kProgramBase + 16 * r, 32});
    std::vector<int> full_bar;
    for (std::uint32_t r = 8; r < 512; r += 8)
        full_bar.push_back(static_cast<int>(r * 100 / 512));
    full_bar.push_back(100);
    const Case cases[] = {
        {0, {{0x0803C000, 4}}, {100}},
        {7, {{0x0803C000, 32}}, {100}},
        {8, {{0x0803C000, 32}, {0x0803C080, 4}}, {88, 100}},
        {20, {{0x0803C000, 32}, {0x0803C080, 32}, {0x0803C100, 20}}, {38, 76, 100}},
        {511, full, full_bar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        const Words program = sample_program(c.steps, 100 + c.steps);
        load(program);
        form.clear_updates();
        form.clear_boxes();
        const int before = wakes;
        page.Button22Click();
        EXPECT_EQ(wakes, before + 1);
        EXPECT_TRUE(form.control("Form1").visible);
        const auto chunks = run(program);
        ASSERT_EQ(chunks.size(), c.chunks.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].address, c.chunks[i].address) << i;
            EXPECT_EQ(chunks[i].words, c.chunks[i].words) << i;
        }
        std::vector<int> bar = c.bar;
        bar.insert(bar.begin(), 0);
        EXPECT_EQ(bar_values(), bar);
        EXPECT_FALSE(form.control("Form1").visible);
        ASSERT_EQ(form.boxes().size(), 1u);
        EXPECT_EQ(form.boxes()[0],
                  (ui::MessageBox{ui::BoxKind::Confirmation, "提示：", "程序下载成功！"}));
        EXPECT_EQ(download.state().active, 0);
        age(50);
    }
}

// The board as the read-back sees it: what each chunk wrote, with one word changed on the
// way to the flash where a case says so; each 0x40 read answered from that memory.
TEST_F(Download, ReadBackComparesEveryWordAndNamesTheFirstDifference) {
    struct Case {
        const char* name;
        std::optional<std::size_t> damaged;  // the word the board holds wrong
        std::vector<std::uint32_t> reads;    // the 0x40 requests, by address
        const char* box;
    };
    const Case cases[] = {
        {"all words equal",
         std::nullopt,
         {0x0803C000, 0x0803C080, 0x0803C100},
         "程序下载成功，校验一致！"},
        {"the header",
         0,
         {0x0803C000},
         "程序校验失败！地址 0x0803C000：应为 0x00000014，读出 0x00000015"},
        {"second chunk, not its first word", 33, {0x0803C000, 0x0803C080}, nullptr},
        {"the last word", 83, {0x0803C000, 0x0803C080, 0x0803C100}, nullptr},
    };
    const Words program = sample_program(20);  // 21 records: chunks of 32, 32 and 20 words
    load(program);
    page.CheckBox11Click(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.clear_boxes();
        form.clear_updates();
        const std::size_t first_frame = serial.frames().size();
        page.Button22Click();
        Words board(kProgramWords, 0);
        std::vector<std::uint32_t> reads;
        std::size_t answered = first_frame;
        for (int guard = 0; guard < 40 && download.state().active == 1; ++guard) {
            // Takes the last answer, then sends the next request if the link is free.
            worker_pass();
            if (serial.frames().size() == answered) {
                age(50);  // the write lock of the chunk before
                continue;
            }
            const Bytes request = serial.frames().at(answered++);
            const std::uint32_t address = be32(request, 2);
            const std::size_t words = static_cast<std::size_t>(request[6] << 8 | request[7]);
            const std::size_t first = (address - kProgramBase) / 4;
            if (request[1] == 0x41) {
                for (std::size_t i = 0; i < words; ++i)
                    board[first + i] = be32(request, 9 + 4 * i) ^ (c.damaged == first + i ? 1 : 0);
                acknowledge(request);
            } else {
                ASSERT_EQ(request[1], 0x40);
                reads.push_back(address);
                Bytes reply{1, 0x40, static_cast<std::uint8_t>(4 * words)};
                for (std::size_t i = 0; i < words; ++i) {
                    for (int shift = 24; shift >= 0; shift -= 8)
                        reply.push_back(static_cast<std::uint8_t>(board[first + i] >> shift));
                }
                feed(with_crc(reply));
            }
        }
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(download.state().active, 0);
        EXPECT_FALSE(form.control("Form1").visible);
        ASSERT_EQ(form.boxes().size(), 1u) << "one box, and no success before the read-back";
        if (c.damaged) {
            const std::uint32_t at = kProgramBase + 4 * static_cast<std::uint32_t>(*c.damaged);
            EXPECT_EQ(download.ended(), PRO_LOAD::Ended::Differs);
            EXPECT_EQ(download.difference().address, at);
            EXPECT_EQ(download.difference().expected, program[*c.damaged]);
            EXPECT_EQ(download.difference().read, program[*c.damaged] ^ 1);
            EXPECT_EQ(form.boxes()[0].kind, ui::BoxKind::Warning);
            if (c.box != nullptr) {
                EXPECT_EQ(form.boxes()[0].text, c.box);
            }
        } else {
            EXPECT_EQ(download.ended(), PRO_LOAD::Ended::Verified);
            EXPECT_EQ(form.boxes()[0],
                      (ui::MessageBox{ui::BoxKind::Confirmation, "提示：", c.box}));
        }
        EXPECT_GT(serial.frames().size(), first_frame);
        age(50);
    }
    // Off again: the download ends at its last acknowledgement, as before.
    page.CheckBox11Click(false);
    form.clear_boxes();
    page.Button22Click();
    EXPECT_EQ(run(program).size(), 3u);
    EXPECT_EQ(download.ended(), PRO_LOAD::Ended::Downloaded);
    EXPECT_EQ(boxes_saying("程序下载成功！"), 1u);
}

TEST_F(Download, RefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        bool loaded;
        bool port_open;
        std::uint8_t address;
        bool english;
        ui::MessageBox warning;
    };
    const Case cases[] = {
        {"nothing loaded",
         false,
         true,
         1,
         false,
         {ui::BoxKind::Warning, "警告：", "请先加载程序文件！"}},
        {"nothing loaded, English",
         false,
         true,
         1,
         true,
         {ui::BoxKind::Warning, "warning：", "Please load the program file first!"}},
        {"port closed", true, false, 1, false, {ui::BoxKind::Warning, "警告：", "串口未打开！"}},
        {"broadcast",
         true,
         true,
         0,
         false,
         {ui::BoxKind::Warning, "警告：", "广播地址不能下载程序！"}},
        {"broadcast, English",
         true,
         true,
         0,
         true,
         {ui::BoxKind::Warning, "warning：", "Cannot download to the broadcast address!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramImage fresh{};
        PRO_LOAD pump;
        UserProgramPage other{comm, fresh, pump, form, form, english, {}};
        if (c.loaded) {
            write_program(dir.file("p.uprg"), sample_program(3));
            form.answer_open(dir.file("p.uprg"));
            other.Button21Click();
        }
        usart.port_open = c.port_open ? 1 : 0;
        comm.address = c.address;
        english = c.english ? 1 : 0;
        form.clear_boxes();
        form.clear_updates();
        other.Button22Click();
        ASSERT_EQ(form.boxes().size(), 1u);
        EXPECT_EQ(form.boxes()[0], c.warning);
        EXPECT_TRUE(form.updates().empty());
        EXPECT_EQ(pump.state().active, 0);
        pump.pump(comm, form, false);
        EXPECT_TRUE(serial.frames().empty());
    }
}

TEST_F(Download, SendsTheProgramAsItWasWhenItStarted) {
    const Words first = sample_program(20, 100, 1);
    const Words second = sample_program(20, 200, 2);
    load(first, "first.uprg");
    page.Button22Click();
    worker_pass();
    load(second, "second.uprg");  // while the first chunk is on its way
    acknowledge(serial.frames().back());
    worker_pass();
    age(50);
    EXPECT_EQ(run(first).size(), 2u);
    EXPECT_EQ(boxes_saying("程序下载成功！"), 1u);
    // The next download sends what is loaded now.
    age(50);
    page.Button22Click();
    run(second);
    EXPECT_EQ(boxes_saying("程序下载成功！"), 2u);
}

TEST_F(Download, OnlyTheAcknowledgementOfTheChunkInFlightCounts) {
    const Words program = sample_program(20);
    load(program);
    page.Button22Click();
    worker_pass();
    const Bytes first = serial.frames().back();
    // The acknowledgement comes late, after the write lock was released, and waits for the
    // dispatcher: the pump does not send past it.
    age(50);
    acknowledge(first);
    download.pump(comm, form, false);
    EXPECT_EQ(serial.frames().size(), 1u);
    worker_pass();
    ASSERT_EQ(serial.frames().size(), 2u);
    EXPECT_EQ(be32(serial.frames().back(), 2), 0x0803C080u);

    // Started again while the second chunk is out: its acknowledgement then answers nothing
    // of the new download, which begins at record 0.
    page.Button22Click();
    acknowledge(serial.frames().back());
    form.clear_updates();
    worker_pass();
    EXPECT_TRUE(bar_values().empty());
    age(50);
    worker_pass();
    ASSERT_EQ(serial.frames().size(), 3u);
    EXPECT_EQ(be32(serial.frames().back(), 2), 0x0803C000u);
    acknowledge(serial.frames().back());
    worker_pass();
    EXPECT_EQ(bar_values(), (std::vector<int>{38}));
    EXPECT_TRUE(form.boxes().empty());
}

TEST_F(Download, AChunkTheBoardDidNotTakeEndsTheDownload) {
    struct Case {
        const char* name;
        bool damaged;  // else an exception reply
        const char* warning;
    };
    const Case cases[] = {{"exception", false, "设备回复错误！"},
                          {"damaged", true, "通信数据检测错误！"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(sample_program(20));
        form.clear_boxes();
        page.Button22Click();
        worker_pass();
        acknowledge(serial.frames().back());
        worker_pass();
        age(50);
        worker_pass();  // the second chunk
        Bytes reply = with_crc({0x01, 0xC1, 0x04});
        if (c.damaged) {
            const Bytes chunk = serial.frames().back();
            reply = with_crc(Bytes(chunk.begin(), chunk.begin() + 8));
            reply[9] ^= 0x40;
        }
        feed(reply);
        const std::size_t sent = serial.frames().size();
        worker_pass();
        // The cause, then what the board now holds: chunk 0 already named the new program.
        ASSERT_EQ(form.boxes().size(), 2u);
        EXPECT_EQ(form.boxes()[0].text, c.warning);
        EXPECT_EQ(form.boxes()[1].text, kPartial);
        EXPECT_FALSE(form.control("Form1").visible);
        EXPECT_EQ(download.chunks_acknowledged(), 1u);
        EXPECT_EQ(download.chunks(), 3u);
        EXPECT_EQ(download.state().active, 0);
        age(50);
        worker_pass();
        EXPECT_EQ(serial.frames().size(), sent);
        EXPECT_EQ(boxes_saying("程序下载成功！"), 0u);
        // A later download starts again at record 0.
        page.Button22Click();
        worker_pass();
        ASSERT_EQ(serial.frames().size(), sent + 1);
        EXPECT_EQ(be32(serial.frames().back(), 2), 0x0803C000u);
        download.stop(form);
        acknowledge(serial.frames().back());
        worker_pass();
        age(50);
    }
}

// Closed between chunks or with one in flight (whose acknowledgement will never come), the
// download ends on the next pass: the cause, then the partial program, the window closed and
// the line fields enabled again.
TEST_F(Download, APortClosedUnderTheDownloadEndsIt) {
    struct Case {
        const char* name;
        bool chunk_in_flight;
        bool english;
        std::vector<std::string> boxes;
    };
    const Case cases[] = {
        {"between chunks", false, false, {"串口未打开！", kPartial}},
        {"between chunks, English",
         false,
         true,
         {"Serial port not open！",
          "Download incomplete: the board holds a partial program, download again!"}},
        {"chunk in flight", true, false, {"串口未打开！", kPartial}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        english = c.english ? 1 : 0;
        comm.set_port_open(true);
        form.clear_boxes();
        load(sample_program(20));
        const std::size_t sent = serial.frames().size();
        page.Button22Click();
        worker_pass();
        if (!c.chunk_in_flight) {
            acknowledge(serial.frames().back());
            worker_pass();
        }
        comm.set_port_open(false);
        worker_pass();
        EXPECT_EQ(serial.frames().size(), sent + 1);
        std::vector<std::string> shown;
        for (const auto& box : form.boxes())
            shown.push_back(box.text);
        EXPECT_EQ(shown, c.boxes);
        EXPECT_FALSE(form.control("Form1").visible);
        EXPECT_TRUE(form.control("Edit52").enabled);
        EXPECT_EQ(download.state().active, 0);
        age(200);  // the write lock, or the time-out of the chunk in flight (the last case)
        (void)comm.take_timeout();
    }
}

// An address typed during a download changes only the requests after it: every chunk goes to
// the board the download started with. The port list, baud rate, framing and address fields
// are disabled while it runs and enabled again when it ends.
TEST_F(Download, EveryChunkGoesToTheAddressItStartedWith) {
    const Words program = sample_program(20);
    load(program);
    comm.address = 5;
    page.Button22Click();
    for (const char* field : {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"})
        EXPECT_FALSE(form.control(field).enabled) << field;
    worker_pass();
    comm.address = 2;  // typed while the first chunk is on its way
    const std::size_t first = serial.frames().size() - 1;
    // The board at 5 answers; the chunks keep going there.
    for (int guard = 0; guard < 10 && download.state().active == 1; ++guard) {
        acknowledge(serial.frames().back());
        worker_pass();
        age(50);
        worker_pass();
    }
    const auto frames = serial.frames();
    ASSERT_EQ(frames.size() - first, 3u);
    for (std::size_t i = first; i < frames.size(); ++i)
        EXPECT_EQ(frames[i][0], 5) << "chunk " << i - first;
    EXPECT_EQ(boxes_saying("程序下载成功！"), 1u);
    for (const char* field : {"ComboBox1", "ComboBox2", "ComboBox5", "Edit52"})
        EXPECT_TRUE(form.control(field).enabled) << field;
    EXPECT_EQ(download.chunks_acknowledged(), 3u);
}

TEST_F(Download, ProgramInfoShowsTheWordsTheReplyCarries) {
    {
        page.Button20Click();
        EXPECT_EQ(serial.frames().back(),
                  (Bytes{0x01, 0x40, 0x08, 0x03, 0xC0, 0x00, 0x00, 0x04, 0xB8, 0x88}));
        feed(with_crc({0x01, 0x40, 0x10, 0, 0, 0x01, 0xFF, 0, 0, 0, 150, 9, 9, 9, 9, 8, 8, 8, 8}));
        worker_pass();
        EXPECT_EQ(form.control("Label117").text, "511");
        EXPECT_EQ(form.control("Label115").text, "1.5");
    }
    // Shorter replies change only what they carry (the link never hands such a reply on for
    // a four-word read, so the page is asked directly).
    struct Case {
        Bytes reply;
        const char* steps;
        const char* version;
    };
    const Case cases[] = {
        {with_crc({0x01, 0x40, 0x08, 0, 0, 0, 7, 0, 0, 0, 100}), "7", "1"},
        {with_crc({0x01, 0x40, 0x07, 0, 0, 0, 9, 0, 0, 0}), "9", "1"},
        {with_crc({0x01, 0x40, 0x03, 0, 0, 0}), "9", "1"},
    };
    for (const auto& c : cases) {
        ui::UpdateBatch shown(form);
        page.show_program_info(c.reply, shown);
        shown.flush();
        EXPECT_EQ(form.control("Label117").text, c.steps);
        EXPECT_EQ(form.control("Label115").text, c.version);
    }
}

}  // namespace
