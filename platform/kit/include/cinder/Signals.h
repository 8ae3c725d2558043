#pragma once

// Signals and slots. A slot is connected at a priority: emission calls slots of higher priority
// first and slots of equal priority in the order they were connected. A collector decides after
// each slot whether emission goes on and what emit returns.
//
// A Connection is a plain handle: dropping or overwriting it leaves its slot connected; only
// Connection::disconnect or the destruction of the signal removes a slot. Disconnecting an empty
// handle, or one whose signal is gone, does nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace cinder::signals {

namespace detail {

// What a Connection sees of a signal: a way to remove one of its slots by id.
class SlotOwner {
public:
    virtual ~SlotOwner() = default;
    virtual void disconnectSlot(std::uint64_t id) = 0;
    virtual bool hasSlot(std::uint64_t id) const = 0;
};

} // namespace detail

class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SlotOwner> owner, std::uint64_t id) : mOwner(std::move(owner)), mId(id) {}

    // Removes the slot from its signal; does nothing on an empty handle or a destroyed signal.
    void disconnect()
    {
        if (auto owner = mOwner.lock())
            owner->disconnectSlot(mId);
        mOwner.reset();
    }

    bool isConnected() const
    {
        auto owner = mOwner.lock();
        return owner && owner->hasSlot(mId);
    }

private:
    std::weak_ptr<detail::SlotOwner> mOwner;
    std::uint64_t mId = 0;
};

// Calls every slot; emit returns the last slot's result (or a default value when none ran).
template <typename R>
struct CollectorLast {
    using Result = R;
    template <typename... A>
    bool collect(R value, const A&...)
    {
        mLast = std::move(value);
        return true;
    }
    R result() { return std::move(mLast); }
    R mLast{};
};

template <>
struct CollectorLast<void> {
    using Result = void;
    template <typename... A>
    bool proceed(const A&...) const
    {
        return true;
    }
    void result() {}
};

// Boolean and: true when no slot is connected; stops at the first false.
struct CollectorBooleanAnd {
    using Result = bool;
    template <typename... A>
    bool collect(bool value, const A&...)
    {
        mResult = mResult && value;
        return mResult;
    }
    bool result() const { return mResult; }
    bool mResult = true;
};

template <typename Signature, typename Collector = void>
class Signal;

template <typename R, typename... Args, typename Collector>
class Signal<R(Args...), Collector> {
    using ActualCollector = std::conditional_t<std::is_void_v<Collector>, CollectorLast<R>, Collector>;

public:
    using Slot = std::function<R(Args...)>;
    using Result = typename ActualCollector::Result;

    Signal() : mSlots(std::make_shared<SlotList>()) {}
    ~Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    Connection connect(Slot slot) { return connect(0, std::move(slot)); }

    // The new slot is placed after every slot already connected at the same priority.
    Connection connect(int priority, Slot slot)
    {
        return mSlots->add(priority, std::move(slot));
    }

    // Calls the slots in order, asking the collector after each whether to go on.
    Result emit(Args... args)
    {
        ActualCollector collector;
        // A snapshot, so slots may connect or disconnect while the signal emits.
        const auto records = mSlots->records;
        for (const auto& record : records) {
            if (!record->connected)
                continue;
            if constexpr (std::is_void_v<R>) {
                record->slot(args...);
                if (!collector.proceed(args...))
                    break;
            } else {
                if (!collector.collect(record->slot(args...), args...))
                    break;
            }
        }
        return collector.result();
    }

    std::size_t getNumSlots() const
    {
        return mSlots->records.size();
    }

    void disconnectAll() { mSlots->clear(); }

private:
    struct Record {
        int priority;
        std::uint64_t id;
        Slot slot;
        bool connected = true;
    };

    struct SlotList : detail::SlotOwner, std::enable_shared_from_this<SlotList> {
        std::vector<std::shared_ptr<Record>> records;
        std::uint64_t nextId = 1;

        Connection add(int priority, Slot slot)
        {
            auto record = std::make_shared<Record>(Record{priority, nextId++, std::move(slot)});
            auto pos = records.begin();
            while (pos != records.end() && (*pos)->priority >= priority)
                ++pos;
            records.insert(pos, record);
            return Connection(this->weak_from_this(), record->id);
        }

        void disconnectSlot(std::uint64_t id) override
        {
            for (auto it = records.begin(); it != records.end(); ++it) {
                if ((*it)->id == id) {
                    (*it)->connected = false;
                    records.erase(it);
                    return;
                }
            }
        }

        bool hasSlot(std::uint64_t id) const override
        {
            for (const auto& record : records)
                if (record->id == id)
                    return true;
            return false;
        }

        void clear()
        {
            for (auto& record : records)
                record->connected = false;
            records.clear();
        }
    };

    std::shared_ptr<SlotList> mSlots;
};

} // namespace cinder::signals
