/*
 * Plays the USB host for firmware running in simavr, with every wait measured in emulated time.
 * The constructor loads the HEX file, and enumerate() then walks the control requests that
 * configure the device, learning interface and endpoint numbers and report lengths from its
 * descriptors. After that, run() alternates between stepping the core and poll(), which delivers
 * queued serial packets and collects HID reports. Control transfers step the core through
 * runCore() instead, so no endpoint is polled while one is in progress. reset() drops the
 * configured state, so enumerate() has to run again before any serial or HID traffic flows.
 */
#include "EmulatedBoard.h"

#include <avr_usb.h>
#include <sim_avr.h>
#include <sim_hex.h>
#include <sim_io.h>
#include <sim_irq.h>
#include <sim_time.h>

#include <stdexcept>

namespace {

// controlRead() takes a packet shorter than this as the end of the answer.
constexpr uint8_t kEp0Size = 64;
constexpr double kPollMs = 1.0;        // interrupt endpoint interval
constexpr double kTimeoutMs = 500.0;   // for any single step of the enumeration

// Standard and class requests the host sends.
constexpr uint8_t kGetDescriptor = 6, kSetAddress = 5, kSetConfiguration = 9;
constexpr uint8_t kCdcSetLineCoding = 0x20, kCdcSetControlLineState = 0x22;
constexpr uint8_t kHidSetIdle = 0x0A;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// `param` is the address of the board's attached_ flag, so the object must stay where it is while
// the core lives.
void onAttach(avr_irq_t*, uint32_t value, void* param) {
  *static_cast<bool*>(param) = value != 0;
}

}  // namespace

// setup() turns these fields into the eight bytes on the wire, with the 16-bit ones low byte
// first: value 0x0100 goes out as 00 01.
struct EmulatedBoard::Setup {
  uint8_t requestType, request;
  uint16_t value, index, length;
};

EmulatedBoard::EmulatedBoard(const std::string& hexPath) {
  avr_ = avr_make_mcu_by_name("atmega32u4");
  if (avr_ == nullptr) fail("simavr has no atmega32u4");
  avr_init(avr_);
  avr_->frequency = 16000000;  // the Leonardo's crystal
  avr_->log = LOG_ERROR;
  ihex_chunk_p chunks = nullptr;
  const int count = read_ihex_chunks(hexPath.c_str(), &chunks);
  if (count <= 0) fail("cannot read " + hexPath);
  for (int i = 0; i < count; ++i) {
    avr_loadcode(avr_, chunks[i].data, chunks[i].size, chunks[i].baseaddr);
  }
  free_ihex_chunks(chunks);
  avr_irq_register_notify(avr_io_getirq(avr_, AVR_IOCTL_USB_GETIRQ(), USB_IRQ_ATTACH), onAttach,
                          &attached_);
  // simavr may not model VBUS; the firmware does not look at it either. The result is kept for
  // the report.
  vbusResult_ = avr_ioctl(avr_, AVR_IOCTL_USB_VBUS, reinterpret_cast<void*>(1));
}

EmulatedBoard::~EmulatedBoard() {
  if (avr_ != nullptr) avr_terminate(avr_);
}

double EmulatedBoard::nowMs() const {
  return offsetMs_ + avr_cycles_to_nsec(avr_, avr_->cycle) / 1e6;
}

// Advances only the core, never the endpoints. The time left is checked between avr_run() calls,
// so the last one may overshoot slightly.
void EmulatedBoard::runCore(double ms) {
  const double until = nowMs() + ms;
  while (nowMs() < until) {
    const int state = avr_run(avr_);
    if (state == cpu_Crashed || state == cpu_Done) fail("the emulated core stopped");
  }
}

// nextPollMs_ outlives the call, so two runs of 0.5 ms poll as often as one of 1 ms. The next poll
// is timed from the actual clock, so an overshoot delays later polls rather than causing a burst
// of them.
void EmulatedBoard::run(double ms) {
  const double until = nowMs() + ms;
  while (nowMs() < until) {
    if (nextPollMs_ <= nowMs()) {
      poll();
      nextPollMs_ = nowMs() + kPollMs;
    }
    runCore(std::min(until, nextPollMs_) - nowMs());
  }
}

// Until enumeration is complete, the endpoint numbers and report lengths used here are not known.
void EmulatedBoard::poll() {
  if (!configured_) return;
  if (!pendingSerial_.empty()) {
    std::string& bytes = pendingSerial_.front();
    avr_io_usb packet{cdcOut_, static_cast<uint32_t>(bytes.size()),
                      reinterpret_cast<uint8_t*>(bytes.data())};
    const int r = avr_ioctl(avr_, AVR_IOCTL_USB_WRITE, &packet);
    // A packet leaves the queue only once accepted. On NAK it stays in front and is retried at the
    // next poll, which keeps the packets in order; at most one goes out per poll.
    if (r == AVR_IOCTL_USB_OK) {
      pendingSerial_.erase(pendingSerial_.begin());
    } else if (r != AVR_IOCTL_USB_NAK) {
      fail("serial OUT endpoint answered " + std::to_string(r));
    }
  }
  uint8_t buf[64];
  avr_io_usb packet{hidIn_, sizeof buf, buf};
  const int r = avr_ioctl(avr_, AVR_IOCTL_USB_READ, &packet);
  if (r == AVR_IOCTL_USB_NAK) return;
  if (r != AVR_IOCTL_USB_OK) fail("HID IN endpoint answered " + std::to_string(r));
  // simavr models one bank per endpoint: a report the firmware sends before the host has read
  // the previous one joins it in the same packet. Split the packet by the report lengths the
  // report descriptor gives, as a host's HID parser would read them one after the other.
  for (uint32_t at = 0; at < packet.sz;) {
    const uint8_t id = buf[at];
    const auto length = inputBytes_.find(id);
    if (length == inputBytes_.end() || at + 1 + length->second > packet.sz) {
      fail("HID packet with report id " + std::to_string(id) + " that the descriptor lacks");
    }
    reports_.push_back({nowMs(), id, {buf + at + 1, buf + at + 1 + length->second}});
    at += 1 + length->second;
  }
}

// Works before enumeration too, as the bytes simply wait for poll(); a reset discards whatever is
// still queued.
void EmulatedBoard::sendSerial(std::string_view bytes) {
  if (bytes.size() > 64) fail("one packet holds at most 64 bytes");
  pendingSerial_.emplace_back(bytes);
}

void EmulatedBoard::reset() {
  const double before = nowMs();
  avr_reset(avr_);
  // With the offset at zero, nowMs() gives the core's own time, and the difference from `before`
  // makes the clock continue without a jump. reports_ is kept, so indexes into it remain valid
  // across a reset.
  offsetMs_ = 0;
  offsetMs_ = before - nowMs();
  attached_ = false;
  configured_ = false;
  pendingSerial_.clear();
}

void EmulatedBoard::setup(const Setup& s) {
  uint8_t bytes[8] = {s.requestType,
                      s.request,
                      static_cast<uint8_t>(s.value),
                      static_cast<uint8_t>(s.value >> 8),
                      static_cast<uint8_t>(s.index),
                      static_cast<uint8_t>(s.index >> 8),
                      static_cast<uint8_t>(s.length),
                      static_cast<uint8_t>(s.length >> 8)};
  avr_io_usb packet{0, sizeof bytes, bytes};
  if (avr_ioctl(avr_, AVR_IOCTL_USB_SETUP, &packet) != AVR_IOCTL_USB_OK) {
    fail("control endpoint refused a SETUP packet");
  }
}

// NAK means the firmware has no packet ready yet, so the core runs on and the read is repeated.
// The answer ends at a short packet or at the requested length: 100 bytes arrive as 64 + 36, while
// a request for exactly 64 ends after one full packet.
std::vector<uint8_t> EmulatedBoard::controlRead(const Setup& s) {
  setup(s);
  std::vector<uint8_t> data;
  const double deadline = nowMs() + kTimeoutMs;
  for (;;) {
    runCore(0.05);
    uint8_t buf[kEp0Size];
    avr_io_usb packet{0, sizeof buf, buf};
    const int r = avr_ioctl(avr_, AVR_IOCTL_USB_READ, &packet);
    if (r == AVR_IOCTL_USB_NAK) {
      if (nowMs() > deadline) fail("no answer to request " + std::to_string(s.request));
      continue;
    }
    if (r != AVR_IOCTL_USB_OK) fail("request " + std::to_string(s.request) + " stalled");
    data.insert(data.end(), buf, buf + packet.sz);
    if (packet.sz < kEp0Size || data.size() >= s.length) break;
  }
  avr_io_usb status{0, 0, nullptr};  // zero-length OUT packet
  avr_ioctl(avr_, AVR_IOCTL_USB_WRITE, &status);
  runCore(1.0);
  return data;
}

// The data goes out as a single packet. Without data, the status stage follows the SETUP packet
// directly.
void EmulatedBoard::controlWrite(const Setup& s, const std::vector<uint8_t>& data) {
  setup(s);
  runCore(1.0);  // the firmware takes the SETUP bytes out of the FIFO before data may follow
  if (!data.empty()) {
    std::vector<uint8_t> copy = data;
    avr_io_usb packet{0, static_cast<uint32_t>(copy.size()), copy.data()};
    if (avr_ioctl(avr_, AVR_IOCTL_USB_WRITE, &packet) != AVR_IOCTL_USB_OK) {
      fail("control data of request " + std::to_string(s.request) + " refused");
    }
  }
  const double deadline = nowMs() + kTimeoutMs;
  for (;;) {  // status stage: a zero-length IN packet
    uint8_t buf[kEp0Size];
    avr_io_usb packet{0, sizeof buf, buf};
    const int r = avr_ioctl(avr_, AVR_IOCTL_USB_READ, &packet);
    if (r == AVR_IOCTL_USB_OK) break;
    if (r != AVR_IOCTL_USB_NAK) fail("request " + std::to_string(s.request) + " stalled");
    if (nowMs() > deadline) fail("no status for request " + std::to_string(s.request));
    runCore(0.05);
  }
  runCore(1.0);
}

void EmulatedBoard::enumerate() {
  const double deadline = nowMs() + 2000;
  while (!attached_) {
    if (nowMs() > deadline) fail("the board never attached to the bus");
    runCore(1.0);
  }
  avr_ioctl(avr_, AVR_IOCTL_USB_RESET, nullptr);
  runCore(10.0);
  const auto device = controlRead({0x80, kGetDescriptor, 0x0100, 0, 18});
  if (device.size() != 18 || device[1] != 1) fail("bad device descriptor");
  controlWrite({0x00, kSetAddress, 1, 0, 0});
  // The total length is in bytes 2 and 3 of the nine-byte header, so it is read first: 0x4B, 0x00
  // would ask for 75 bytes next.
  const auto head = controlRead({0x80, kGetDescriptor, 0x0200, 0, 9});
  if (head.size() != 9) fail("bad configuration descriptor");
  const auto config = controlRead({0x80, kGetDescriptor, 0x0200, 0,
                                   static_cast<uint16_t>(head[2] | head[3] << 8)});
  parseConfiguration(config);
  // Byte 5 of the configuration descriptor is the value that selects this configuration.
  controlWrite({0x00, kSetConfiguration, config[5], 0, 0});
  // 9600 baud, one stop bit, no parity, 8 data bits; then DTR and RTS, as a terminal opens it.
  controlWrite({0x21, kCdcSetLineCoding, 0, cdcInterface_, 7}, {0x80, 0x25, 0, 0, 0, 0, 8});
  controlWrite({0x21, kCdcSetControlLineState, 0x0003, cdcInterface_, 0});
  controlWrite({0x21, kHidSetIdle, 0, hidInterface_, 0});
  // 512 is only an upper limit; a shorter descriptor ends the transfer with a short packet.
  parseReportDescriptor(controlRead({0x81, kGetDescriptor, 0x2200, hidInterface_, 512}));
  // Set last, because poll() relies on everything parsed above.
  configured_ = true;
  nextPollMs_ = nowMs();
}

// Endpoint descriptors follow the interface they belong to, so the latest interface class decides
// what an endpoint is for. A zero length byte ends the walk, which could not advance otherwise.
void EmulatedBoard::parseConfiguration(const std::vector<uint8_t>& config) {
  uint8_t interfaceClass = 0, interface = 0;
  for (size_t at = 0; at + 1 < config.size() && config[at] > 0; at += config[at]) {
    const uint8_t* d = &config[at];
    if (d[1] == 4) {  // interface
      interface = d[2];
      interfaceClass = d[5];
      if (interfaceClass == 0x02) cdcInterface_ = interface;  // communications
      if (interfaceClass == 0x03) hidInterface_ = interface;  // HID
    } else if (d[1] == 5) {  // endpoint
      // The top bit of the address is the direction and the low bits are the number: 0x83 is IN
      // endpoint 3.
      const bool in = d[2] & 0x80;
      const uint8_t type = d[3] & 3;
      // Serial data uses a bulk endpoint (type 2) of the data interface, whereas the line requests
      // go to the communications interface. HID reports use an interrupt endpoint (type 3).
      if (interfaceClass == 0x0A && type == 2 && !in) cdcOut_ = d[2] & 0x7F;  // CDC data
      if (interfaceClass == 0x03 && type == 3 && in) hidIn_ = d[2] & 0x7F;
    }
  }
  // 0xFF and 0 mean "not found"; endpoint 0 is the control endpoint and can be neither of these.
  if (cdcInterface_ == 0xFF || cdcOut_ == 0) fail("no CDC serial interface");
  if (hidInterface_ == 0xFF || hidIn_ == 0) fail("no HID interface with an IN endpoint");
}

void EmulatedBoard::parseReportDescriptor(const std::vector<uint8_t>& d) {
  uint16_t usagePage = 0, usage = 0;
  uint8_t reportId = 0;
  unsigned reportSize = 0, reportCount = 0, depth = 0;
  std::map<uint8_t, unsigned> bits;
  for (size_t at = 0; at < d.size();) {
    const uint8_t prefix = d[at];
    // The low two bits give the value's size, with 3 standing for four bytes; the rest identify
    // the item. 0x95 0x08 is thus Report Count with a one-byte value of 8.
    const unsigned size = (prefix & 3) == 3 ? 4 : prefix & 3;
    if (at + 1 + size > d.size()) fail("report descriptor cut short");
    uint32_t value = 0;
    for (unsigned i = 0; i < size; ++i) value |= uint32_t{d[at + 1 + i]} << (8 * i);
    switch (prefix & 0xFC) {
      case 0x04: usagePage = value; break;          // Usage Page
      case 0x08: usage = value; break;              // Usage
      case 0x84: reportId = value; break;           // Report ID
      case 0x74: reportSize = value; break;         // Report Size
      case 0x94: reportCount = value; break;        // Report Count
      // A report may consist of several Input items, padding included: 8×1 + 1×8 + 6×8 bits add up
      // to 64, or 8 bytes.
      case 0x80: bits[reportId] += reportSize * reportCount; break;  // Input
      case 0xA0:                                    // Collection
        // Nested collections only change the depth; the outermost one is recorded.
        if (depth++ == 0) collections_.push_back({usagePage, usage, 0});
        break;
      case 0xC0: --depth; break;                    // End Collection
      default: break;
    }
    // The id usually appears inside the collection, after its entry was added, so it is filled in
    // here.
    if ((prefix & 0xFC) == 0x84 && depth > 0) collections_.back().reportId = reportId;
    at += 1 + size;
  }
  // Rounds up to whole bytes, so 10 bits take 2.
  for (const auto& [id, n] : bits) inputBytes_[id] = (n + 7) / 8;
}
