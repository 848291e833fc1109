#pragma once
// COM port names: the one reading of them, for every program. A port is
// COM1 to COM<highest>, and each program states its highest:
//   - DSZ's "port N" takes N or COMN in any case, 1 to 999: DOSCOM<N>
//     maps any of them to a device or a descriptor;
//   - pinwex's COM argument names COM1 or COM2, the two ports its serial
//     kit has UART addresses for, by the DOS program's rule: a 1 anywhere
//     in it is COM1, else a 2 anywhere is COM2, else there is no port (0
//     is a local node).
// A UART address names COM1 (0x3F8) or COM2 (0x2F8).
#include <optional>
#include <string_view>

namespace serial {

inline constexpr unsigned com1_base = 0x3F8;
inline constexpr unsigned com2_base = 0x2F8;
inline constexpr int dsz_highest_port = 999;

// "N" or "COMN" with N from 1 to `highest`; nothing otherwise.
std::optional<int> parse_com_port(std::string_view word, int highest);

// pinwex's COM argument: 1, 2, or nothing.
std::optional<int> com_port_in_argument(std::string_view argument);

// COM N of a UART base address, and back; nothing for another.
std::optional<int> port_for_base(unsigned base);
std::optional<unsigned> base_for_port(int port);

}  // namespace serial
