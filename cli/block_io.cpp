#include "cli/block_io.h"

#include "device/general_register_page.h"
#include "device/parameter_block.h"

namespace cli {
namespace {

// The general registers page reads and writes the range its two lists choose: all eight.
void choose_all_general_registers(ui::MemoryForm& form) {
    form.set_index("ComboBox14", 0);
    form.set_index("ComboBox15", 7);
}

}  // namespace

std::string key_of_register(const Block& b, std::uint8_t address) {
    for (const FieldKey& k : b.keys) {
        const std::uint8_t first = k.row->address;
        if (k.phase_part >= 0 ? address == first + k.phase_part
                              : address == first || (k.row->is_pair() && address == first + 1))
            return k.name;
    }
    return "?";
}

std::string block_request(const Block& b) {
    return std::to_string(b.start) + ".." + std::to_string(b.start + b.count - 1) + " (" +
           std::string(b.name) + ")";
}

std::optional<Failure> read_block(BoardSession& s, const Block& b) {
    if (b.page == nullptr) {
        choose_all_general_registers(s.form());
        GeneralRegisterPage page(s.pages(), s.form(), s.form());
        return s.exchange([&] { page.Button2Click(); }, "read " + block_request(b));
    }
    ParameterBlockPage page(*b.page, s.pages(), s.form());
    return s.exchange([&] { page.read(); }, "read " + block_request(b));
}

// Writes the block from the form as its page's "设    置" does; returns the words sent.
std::optional<Failure> write_block(BoardSession& s, const Block& b,
                                   std::vector<std::uint16_t>& sent) {
    std::optional<Failure> failure;
    if (b.page == nullptr) {
        choose_all_general_registers(s.form());
        GeneralRegisterPage page(s.pages(), s.form(), s.form());
        failure = s.exchange([&] { page.Button3Click(); }, "write " + block_request(b));
    } else {
        ParameterBlockPage page(*b.page, s.pages(), s.form());
        failure = s.exchange([&] { page.write(); }, "write " + block_request(b));
    }
    if (failure)
        return failure;
    // The page filled the image right before the frame was built; the acknowledgement did
    // not touch it.
    sent.clear();
    auto lock = s.image().lock();
    for (std::uint16_t i = 0; i < b.count; ++i)
        sent.push_back(s.image().word(static_cast<std::uint8_t>(b.start + i)));
    return std::nullopt;
}

// Reads the block back and compares it with the words sent.
std::optional<Failure> read_back(BoardSession& s, const Block& b,
                                 const std::vector<std::uint16_t>& sent) {
    s.wait_until_free();
    if (auto failure = read_block(s, b))
        return failure;
    auto lock = s.image().lock();
    for (std::uint16_t i = 0; i < b.count; ++i) {
        const auto address = static_cast<std::uint8_t>(b.start + i);
        const std::uint16_t read = s.image().word(address);
        if (read != sent[i]) {
            return Failure{kDiffers, "read-back differs at register " + std::to_string(address) +
                                         " (" + key_of_register(b, address) + ", block " +
                                         std::string(b.name) + "): wrote " +
                                         std::to_string(sent[i]) + ", read " +
                                         std::to_string(read)};
        }
    }
    return std::nullopt;
}

// The four parameter blocks, the backup file's sections.
std::vector<const Block*> parameter_blocks() {
    std::vector<const Block*> chosen;
    for (const Block& b : blocks()) {
        if (b.page != nullptr)
            chosen.push_back(&b);
    }
    return chosen;
}

}  // namespace cli
