#pragma once
// A pseudo-terminal pair standing in for a serial port: the code under test opens the slave by
// its path, the test reads and writes the master. The fixture holds a descriptor of the slave
// for its whole life, so the slave never hangs up between opens and its termios can be read.
// The slave starts with the kernel's defaults (38400 baud, canonical, echo), not raw.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvanta::test {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // False, with the reason in error(), when the pair could not be made.
    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& error() const { return error_; }

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }
    int slave() const { return slave_; }  // the held descriptor; do not read from it

    // tcgetattr on the slave.
    termios slaveTermios() const;
    // Everything the slave's users wrote: waits up to firstMs for the first byte, then collects
    // until nothing more comes for settleMs.
    std::vector<std::uint8_t> readMaster(int firstMs = 2000, int settleMs = 50);
    // Writes to the master (arrives as input at the slave).
    bool writeMaster(const std::vector<std::uint8_t>& bytes);
    // Waits up to timeoutMs until at least n bytes are waiting as input at the slave.
    bool waitSlaveInput(std::size_t n, int timeoutMs = 2000);
    std::size_t slaveInputWaiting() const;

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::string error_;
};

// Open descriptors of this process (entries of /proc/self/fd, less the one used to list them).
std::size_t openDescriptorCount();

}  // namespace korvanta::test
