#include "core/SharedTick.h"

#include <functional>

namespace korvanta {

namespace {

struct Beat {
    int every = 1;
    int intervalMs = 0;
    bool enabled = false;
    int count = 0;  // lead ticks since the last follower tick or its enabling
    std::function<void()> handler;

    void leadTicked() {
        if (!enabled || ++count < every) return;
        count = 0;
        if (handler) handler();
    }
};

class Follower final : public Timer {
public:
    explicit Follower(std::shared_ptr<Beat> beat) : beat_(std::move(beat)) {}
    void setEnabled(bool on) override {
        // -1: the lead tick that may be running now does not count towards the first period.
        if (on && !beat_->enabled) beat_->count = -1;
        beat_->enabled = on;
    }
    bool enabled() const override { return beat_->enabled; }
    int interval() const override { return beat_->intervalMs; }
    void setOnTimer(std::function<void()> handler) override { beat_->handler = std::move(handler); }

private:
    std::shared_ptr<Beat> beat_;
};

class Lead final : public Timer {
public:
    Lead(std::unique_ptr<Timer> timer, std::shared_ptr<Beat> beat) : timer_(std::move(timer)), beat_(std::move(beat)) {
        timer_->setOnTimer([this] {
            try {
                if (handler_) handler_();
            } catch (...) {
                beat_->leadTicked();  // the follower's tick does not depend on the lead's success
                throw;
            }
            beat_->leadTicked();
        });
    }
    void setEnabled(bool on) override { timer_->setEnabled(on); }
    bool enabled() const override { return timer_->enabled(); }
    int interval() const override { return timer_->interval(); }
    void setOnTimer(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
    std::unique_ptr<Timer> timer_;
    std::shared_ptr<Beat> beat_;
    std::function<void()> handler_;
};

}  // namespace

LeadAndFollower shareTick(std::unique_ptr<Timer> lead, int every, bool followerEnabled) {
    auto beat = std::make_shared<Beat>();
    beat->every = every;
    beat->intervalMs = lead->interval() * every;
    beat->enabled = followerEnabled;
    return {std::make_unique<Lead>(std::move(lead), beat), std::make_unique<Follower>(beat)};
}

}  // namespace korvanta
