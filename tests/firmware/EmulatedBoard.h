// The shifter's HEX file running on simavr's ATmega32U4, with a small USB host of our own in
// front of its USB controller: it enumerates the board, opens the serial interface, writes
// bytes to it and polls the HID endpoint once per millisecond of emulated time, as a host does
// for an interrupt endpoint with an interval of 1 ms. Everything runs on the emulated clock.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct avr_t;

class EmulatedBoard {
 public:
  struct Report {
    double atMs;  // emulated time at which the host read it
    uint8_t id;
    std::vector<uint8_t> data;  // without the report id
  };
  // One top-level collection of the HID report descriptor.
  struct Collection {
    uint16_t usagePage;
    uint16_t usage;
    uint8_t reportId;
  };

  explicit EmulatedBoard(const std::string& hexPath);
  ~EmulatedBoard();
  EmulatedBoard(const EmulatedBoard&) = delete;
  EmulatedBoard& operator=(const EmulatedBoard&) = delete;

  // Waits for the board to attach, resets the bus and configures the device; throws
  // std::runtime_error when a step fails or times out.
  void enumerate();
  // Queues the bytes as one USB packet for the serial interface (at most 64 bytes); it goes
  // out as soon as the board takes it.
  void sendSerial(std::string_view bytes);
  // Runs the board for the given emulated time.
  void run(double ms);
  // Resets the microcontroller as its reset pin would; the host forgets the device.
  void reset();

  double nowMs() const;
  const std::vector<Report>& reports() const { return reports_; }
  const std::vector<Collection>& collections() const { return collections_; }
  int vbusResult() const { return vbusResult_; }

 private:
  struct Setup;
  void runCore(double ms);
  void poll();
  void setup(const Setup& s);
  std::vector<uint8_t> controlRead(const Setup& s);
  void controlWrite(const Setup& s, const std::vector<uint8_t>& data = {});
  void parseConfiguration(const std::vector<uint8_t>& config);
  void parseReportDescriptor(const std::vector<uint8_t>& descriptor);

  avr_t* avr_ = nullptr;
  double offsetMs_ = 0;  // time before the last reset, so that the clock keeps counting
  double nextPollMs_ = 0;
  bool attached_ = false;
  bool configured_ = false;
  int vbusResult_ = 0;
  uint8_t cdcInterface_ = 0xFF;
  uint8_t cdcOut_ = 0;
  uint8_t hidInterface_ = 0xFF;
  uint8_t hidIn_ = 0;
  std::vector<std::string> pendingSerial_;
  std::vector<Report> reports_;
  std::vector<Collection> collections_;
  std::map<uint8_t, unsigned> inputBytes_;  // report id → input report length without the id
};
