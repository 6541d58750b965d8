#pragma once
// Learns the lever of one controller: the player puts it into R, then 1 … 6, and each gear
// becomes the button that goes down. It polls through a core timer; time is counted in ticks.
#include <functional>
#include <memory>
#include <vector>

#include "core/Controller.h"
#include "core/Gears.h"
#include "core/LeverMap.h"
#include "core/Timer.h"

namespace korvanta {

class LeverLearning {
public:
    static constexpr int kPollMs = 10;
    static constexpr int kStepTimeoutMs = 15000;  // per gear, counted from the last button seen

    enum class Event {
        ask,           // put the lever into `gear`
        taken,         // `button` went down but is already gear `takenBy`; still asking for `gear`
        together,      // `button` and `other` went down in one tick; still asking for `gear`
        done,          // all seven gears learned: learned()
        timeout,       // no new button for `gear` within kStepTimeoutMs
        detached,      // the controller was unplugged
        tooFewButtons  // the controller has fewer than seven buttons
    };
    struct Report {
        Event event;
        Gear gear = Gear::R;
        int button = 0;
        Gear takenBy = Gear::R;
        int other = 0;
    };
    using Listener = std::function<void(const Report&)>;

    // The order the gears are asked for.
    static constexpr std::array<Gear, 7> kOrder{Gear::R, Gear::G1, Gear::G2, Gear::G3,
                                                 Gear::G4, Gear::G5, Gear::G6};

    LeverLearning(TimerFactory& timers, Listener listener);
    LeverLearning(const LeverLearning&) = delete;
    LeverLearning& operator=(const LeverLearning&) = delete;

    // Starts over with this controller, which must stay alive until the learning ends or
    // cancel() is called. Buttons already held now count only after they were let go.
    void start(Controller& device);
    void cancel();
    bool running() const { return device_ != nullptr; }
    // The buttons learned; complete after Event::done.
    const GearButtons& learned() const { return learned_; }

private:
    void tick();
    void finish(const Report& report);

    std::unique_ptr<Timer> poll_;
    Listener listener_;
    Controller* device_ = nullptr;
    std::vector<bool> held_;
    std::size_t step_ = 0;
    int idleTicks_ = 0;
    GearButtons learned_;
};

}  // namespace korvanta
