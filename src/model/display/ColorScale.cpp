/*
 * Keeps a list of value classes, colours them from a stored gradient, finds the class of a value
 * and announces changes to subscribers. Changing the number of classes generally runs in a fixed
 * order: build the list, set the limits, then reapply the gradient through recolour. Subscribers
 * sit in a registry owned by the scale, while a Connection holds weak references to it, so neither
 * keeps the other alive. The list never becomes empty, and the even split, the gradient and the
 * lookup all rely on that.
 */
#include "model/display/ColorScale.h"

#include "model/display/MessageSink.h"
#include "model/numbers/SetList.h"
#include "model/numbers/Vb.h"

#include <cstddef>

// One subscription. Both kinds of event share one list, so an entry has one handler filled and the
// other empty, and raising an event skips the empty ones. The alive flag is needed because a
// running event holds its own copy of the list, where a removed entry still appears.
struct ColorScale::Connection::Entry {
    ChangedHandler changed;
    ClassValueChangedHandler classValueChanged;
    bool alive = true;
};

struct ColorScale::Connection::Registry {
    std::vector<std::shared_ptr<Entry>> entries;

    void remove(const std::shared_ptr<Entry>& entry)
    {
        // Cleared before the erase, so an event already under way skips this handler even though
        // its copy of the list still holds the entry.
        entry->alive = false;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (*it == entry) {
                entries.erase(it);
                return;
            }
        }
    }
};

ColorScale::Connection::Connection(std::weak_ptr<Registry> registry, std::weak_ptr<Entry> entry)
    : registry_(std::move(registry)), entry_(std::move(entry))
{
}

// Moving empties the source's weak pointers, so its destructor finds nothing to remove and the
// handler stays registered under the new connection.
ColorScale::Connection::Connection(Connection&& other) noexcept
    : registry_(std::move(other.registry_)), entry_(std::move(other.entry_))
{
}

ColorScale::Connection& ColorScale::Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        // The handler held until now is removed first; once its pointers were overwritten, nothing
        // could unregister it.
        disconnect();
        registry_ = std::move(other.registry_);
        entry_ = std::move(other.entry_);
    }
    return *this;
}

ColorScale::Connection::~Connection()
{
    disconnect();
}

void ColorScale::Connection::disconnect()
{
    auto registry = registry_.lock();
    auto entry = entry_.lock();
    if (registry && entry)
        registry->remove(entry);
    else if (entry)
        entry->alive = false;
    // With both pointers empty, a second disconnect, or the destructor after an explicit one, does
    // nothing.
    registry_.reset();
    entry_.reset();
}

bool ColorScale::Connection::connected() const
{
    auto entry = entry_.lock();
    return entry && entry->alive && !registry_.expired();
}

namespace {

int red(long c)
{
    return static_cast<int>(static_cast<std::int64_t>(c) & 0xFF);
}
int green(long c)
{
    // Masks the middle byte and shifts it down: 65535 gives 65280 / 256 = 255, with red 255 and
    // blue 0, which is yellow.
    return static_cast<int>((static_cast<std::int64_t>(c) & 0xFF00) / 256);
}
int blue(long c)
{
    return static_cast<int>((static_cast<std::int64_t>(c) & 0xFF0000) / 65536);
}

// Rounds each channel by itself before packing, so a fraction of green cannot spill into red.
// Halves go to the even neighbour: 127.5 becomes 128, 42.5 becomes 42.
long compose(double r, double g, double b)
{
    return static_cast<long>(Vb::roundHalfEven(r)) + 256 * static_cast<long>(Vb::roundHalfEven(g)) +
           65536 * static_cast<long>(Vb::roundHalfEven(b));
}

// The per-channel step of a gradient is held in single precision.
struct Step {
    float r, g, b;
    Step(long from, long to, double divisor)
        : r(static_cast<float>((red(to) - red(from)) / divisor)),
          g(static_cast<float>((green(to) - green(from)) / divisor)),
          b(static_cast<float>((blue(to) - blue(from)) / divisor))
    {
    }
    // Counts k steps from the starting colour instead of adding to the previous class, so rounding
    // does not build up. From 255 to 0 in 4 steps the step is -63.75, giving 191, 128, 64 and 0.
    long at(long from, int k) const
    {
        return compose(red(from) + k * double(r), green(from) + k * double(g), blue(from) + k * double(b));
    }
};

} // namespace

ColorScale::ColorScale() : registry_(std::make_shared<Connection::Registry>())
{
    // The classes must exist first: degrade writes to class 0 and calcRanges divides by the count.
    // No handler can be registered yet, so the event raised by calcRanges reaches nobody.
    initClasses(6);
    degrade(65535, 65280, 255, false);
    calcRanges(0, 100, true);
}

ColorScale::~ColorScale() = default;

ColorScale::Connection ColorScale::onChanged(ChangedHandler handler)
{
    auto entry = std::make_shared<Connection::Entry>();
    entry->changed = std::move(handler);
    registry_->entries.push_back(entry);
    return Connection(registry_, entry);
}

ColorScale::Connection ColorScale::onClassValueChanged(ClassValueChangedHandler handler)
{
    auto entry = std::make_shared<Connection::Entry>();
    entry->classValueChanged = std::move(handler);
    registry_->entries.push_back(entry);
    return Connection(registry_, entry);
}

// Gives null when no shared_ptr owns the scale, as during its constructor; the operations then
// simply run without the extra reference.
std::shared_ptr<ColorScale> ColorScale::keepAlive()
{
    // A handler may drop the last reference to the scale while an operation is
    // under way; the operation holds one of its own until it returns.
    return weak_from_this().lock();
}

void ColorScale::raiseChanged()
{
    // Handlers may add or remove handlers: the event goes to those registered
    // when it began and still registered when their turn comes.
    auto registry = registry_;
    // A copy, because a handler that connects or disconnects changes the registry's vector and
    // would invalidate an iteration over it. The local registry pointer keeps the registry valid
    // if the scale goes away meanwhile.
    auto snapshot = registry->entries;
    for (const auto& entry : snapshot)
        if (entry->alive && entry->changed)
            entry->changed();
}

void ColorScale::raiseClassValueChanged(int index, double oldValue, double newValue)
{
    auto registry = registry_;
    auto snapshot = registry->entries;
    for (const auto& entry : snapshot)
        if (entry->alive && entry->classValueChanged)
            entry->classValueChanged(index, oldValue, newValue);
}

void ColorScale::checkIndex(int i) const
{
    if (i < 0 || i >= count())
        throw Vb::Error(ClassIndexError, "ColorScale", "Subscript out of range");
}

ClasePtr ColorScale::getClass(int i) const
{
    checkIndex(i);
    return classes_[static_cast<std::size_t>(i)];
}

// The colour lasts until the next recolour, which paints all classes from the stored gradient
// again.
void ColorScale::setClassColor(int i, long value)
{
    const auto keep = keepAlive();
    checkIndex(i);
    classes_[static_cast<std::size_t>(i)]->color = value;
    raiseChanged();
}

void ColorScale::setClassValue(int i, double v)
{
    const auto keep = keepAlive();
    checkIndex(i);
    Clase& c = *classes_[static_cast<std::size_t>(i)];
    if (c.Min != c.max) {
        messageSink().show("No se puede cambiar un intervalo", MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    double old = c.Min;
    // Both limits move together, so the class still holds a single value and can be changed again
    // later.
    c.Min = v;
    c.max = v;
    raiseClassValueChanged(i, old, v);
}

// Class 0 gets c1 and the last class gets c3. A lone class keeps c1.
void ColorScale::degrade(long c1, long c2, long c3, bool raise)
{
    const auto keep = keepAlive();
    if (c2 < 0) {
        degrade2(c1, c3, raise);
        return;
    }
    colorMin = c1;
    colorMid = c2;
    colorMax = c3;
    const int n = count();
    const int u = n - 1;
    classes_[0]->color = c1;
    if (u >= 1) {
        // The middle colour lands on class n \ 2; with an even count the second
        // half starts there again, so both halves get n / 2 classes.
        const int m = static_cast<int>(Vb::roundHalfEven(u / 2.0 + 0.01));
        const Step first(c1, c2, m);
        for (int i = 1; i <= m; ++i)
            classes_[static_cast<std::size_t>(i)]->color = first.at(c1, i);
        // With 6 classes, m and k0 are both 3: class 3 first gets c2, then is overwritten with the
        // first step towards c3. With 5 classes, m is 2 and k0 is 3, so class 2 keeps c2.
        const int k0 = u % 2 == 0 ? m + 1 : m;
        const Step second(c2, c3, n - k0);
        for (int i = k0; i <= u; ++i)
            classes_[static_cast<std::size_t>(i)]->color = second.at(c2, i - k0 + 1);
    }
    if (raise)
        raiseChanged();
}

void ColorScale::degrade2(long c1, long c2, bool raise)
{
    const auto keep = keepAlive();
    colorMin = c1;
    // The negative middle colour records that the gradient has two colours, so a later recolour
    // comes back here through degrade.
    colorMid = -1;
    colorMax = c2;
    classes_[0]->color = c1;
    const int u = count() - 1;
    if (u >= 1) {
        const Step step(c1, c2, u);
        for (int i = 0; i <= u; ++i)
            classes_[static_cast<std::size_t>(i)]->color = step.at(c1, i);
    }
    if (raise)
        raiseChanged();
}

void ColorScale::calcRanges(double min, double max, bool raise)
{
    const auto keep = keepAlive();
    valueMin_ = min;
    valueMax_ = max;
    const double step = (max - min) / count();
    for (int i = 0; i < count(); ++i) {
        Clase& c = *classes_[static_cast<std::size_t>(i)];
        // Both limits use the same formula, so a class ends exactly where the next begins. From 0
        // to 100 in 4 classes the limits are 0, 25, 50, 75 and 100. When min equals max, all
        // classes become one-value classes.
        c.Min = min + i * step;
        c.max = min + (i + 1) * step;
    }
    if (raise)
        raiseChanged();
}

void ColorScale::recolour()
{
    degrade(colorMin, colorMid, colorMax, false);
}

// Makes new objects, so a class obtained earlier through getClass stays valid for its holder but
// no longer belongs to the scale. The new classes are black and span 0 to 0 until the caller fills
// them.
void ColorScale::initClasses(int n)
{
    classes_.clear();
    for (int i = 0; i < n; ++i)
        classes_.push_back(std::make_shared<Clase>());
}

// Splits the stored range evenly again, so limits set by hand or from a set are lost, as are
// single colours.
void ColorScale::addClass()
{
    const auto keep = keepAlive();
    classes_.push_back(std::make_shared<Clase>());
    // Subscribers hear the new limits first (the new class still uncoloured),
    // then the colours.
    calcRanges(valueMin_, valueMax_, true);
    recolour();
    raiseChanged();
}

void ColorScale::quitClass()
{
    const auto keep = keepAlive();
    if (count() <= 1)
        return;
    classes_.pop_back();
    calcRanges(valueMin_, valueMax_, true);
    recolour();
    raiseChanged();
}

// Appends without sorting, raising an event or touching the stored range. The lookup takes the
// first class that fits, so classes should be added with rising limits.
void ColorScale::addClassManual(double lo, double hi)
{
    auto c = std::make_shared<Clase>();
    c->Min = lo;
    c->max = hi;
    classes_.push_back(c);
    recolour();
}

void ColorScale::setClassNumber(int n)
{
    setClassNumberExt(n, valueMin_, valueMax_);
}

void ColorScale::setClassNumberExt(int n, double min, double max)
{
    const auto keep = keepAlive();
    // The scale always keeps at least one class.
    initClasses(n < 1 ? 1 : n);
    // Kept silent so that handlers hear one event, after limits and colours are both in place.
    calcRanges(min, max, false);
    recolour();
    raiseChanged();
}

ColorScale::Contents ColorScale::contents() const
{
    Contents c;
    c.classes.reserve(classes_.size());
    // Copies the classes themselves, not their pointers, so later changes to the scale do not
    // reach the saved contents.
    for (const ClasePtr& k : classes_)
        c.classes.push_back(*k);
    c.valueMin = valueMin_;
    c.valueMax = valueMax_;
    c.colorMin = colorMin;
    c.colorMid = colorMid;
    c.colorMax = colorMax;
    c.unidad = unidad;
    c.allowChange = allowChange;
    c.allowChangeOneValEvent = allowChangeOneValEvent;
    c.changeOneValText = changeOneValText;
    c.dateValues = dateValues;
    return c;
}

void ColorScale::restore(const Contents& c)
{
    const auto keep = keepAlive();
    // The scale always keeps at least one class.
    if (c.classes.empty())
        initClasses(1);
    else
        initClasses(static_cast<int>(c.classes.size()));
    // Limits and colours are copied as saved, with no recolour, so colours set one by one survive.
    for (std::size_t i = 0; i < c.classes.size(); ++i)
        *classes_[i] = c.classes[i];
    valueMin_ = c.valueMin;
    valueMax_ = c.valueMax;
    colorMin = c.colorMin;
    colorMid = c.colorMid;
    colorMax = c.colorMax;
    unidad = c.unidad;
    allowChange = c.allowChange;
    allowChangeOneValEvent = c.allowChangeOneValEvent;
    changeOneValText = c.changeOneValText;
    dateValues = c.dateValues;
    raiseChanged();
}

void ColorScale::clearClass(double lo, double hi)
{
    initClasses(1);
    classes_[0]->Min = lo;
    classes_[0]->max = hi;
    recolour();
}

void ColorScale::loadFromSetList(const std::shared_ptr<SetList>& s, float frac)
{
    const auto keep = keepAlive();
    if (!s || s->getSet().empty())
        return;
    const auto& values = s->getSet();
    initClasses(static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Goes through single precision before the limits are worked out. A value of 20 with frac
        // 0.25 gives 15 to 25; a frac of 0 gives one-value classes, which setClassValue accepts.
        const double d = static_cast<float>(values[i]);
        classes_[i]->Min = d - d * frac;
        classes_[i]->max = d + d * frac;
    }
    recolour();
    raiseChanged();
}

// Looks at upper limits alone, in list order: a value below the first class gets class 0, one in a
// gap gets the class above it, and one on a shared limit gets the lower class. A NaN fails each
// comparison and gets the last class.
int ColorScale::getClassIndexByValue(double v) const
{
    for (int i = 0; i < count(); ++i)
        if (v <= classes_[static_cast<std::size_t>(i)]->max)
            return i;
    return count() - 1;
}

ClasePtr ColorScale::getClassByValue(double v) const
{
    return classes_[static_cast<std::size_t>(getClassIndexByValue(v))];
}

long ColorScale::getColor(double v) const
{
    return getClassByValue(v)->color;
}
