#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/blocks.h"
#include "cli/board_session.h"

namespace cli {

// How a request names a block in messages: "64..82 (motor)".
[[nodiscard]] std::string block_request(const Block& b);

// Reads the block as its page's "读    取" does: the words land in the image, the page state
// and the form.
[[nodiscard]] std::optional<Failure> read_block(BoardSession& s, const Block& b);

// Writes the block from the form as its page's "设    置" does; `sent` gets the words sent.
[[nodiscard]] std::optional<Failure> write_block(BoardSession& s, const Block& b,
                                                 std::vector<std::uint16_t>& sent);

// The backup key that covers a register of the block, "?" for none.
[[nodiscard]] std::string key_of_register(const Block& b, std::uint8_t address);

// Reads the block back and compares it with the words sent: kDiffers names the first
// register that differs.
[[nodiscard]] std::optional<Failure> read_back(BoardSession& s, const Block& b,
                                               const std::vector<std::uint16_t>& sent);

// The four parameter blocks, the backup file's sections.
[[nodiscard]] std::vector<const Block*> parameter_blocks();

}  // namespace cli
