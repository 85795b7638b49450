#pragma once

#include "model/display/Clase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class SetList;

// Divides a range of values into ordered classes, each with its limits and its
// colour, and answers the colour of a value. Track points, prescription layers
// and grids are coloured through it; the legend shows and edits it. The class
// limits (an even split of the stored range, one class per value of a dose set,
// or limits set one by one) and the class colours (a two- or three-colour
// gradient) are set apart; every rebuild of the classes recolours them with the
// stored gradient.
//
// Every change is announced at once to the handlers of onChanged (classes,
// limits or colours) or onClassValueChanged (the value of a one-value class).
// Handlers run before the operation returns and may add or remove handlers or
// change the scale itself; a handler added during an event first hears the
// next one.
//
// An index outside 0 to count() - 1 given to getClass, setClassColor or
// setClassValue throws Vb::Error number ClassIndexError ("Subscript out of
// range") and leaves the scale as it was.
class ColorScale : public std::enable_shared_from_this<ColorScale> {
public:
    static constexpr long ClassIndexError = 9;

    using ChangedHandler = std::function<void()>;
    using ClassValueChangedHandler = std::function<void(int index, double oldValue, double newValue)>;

    // A registered handler; destroying the connection (or disconnect) removes
    // it. A connection may outlive its scale.
    class Connection {
    public:
        Connection() = default;
        Connection(Connection&& other) noexcept;
        Connection& operator=(Connection&& other) noexcept;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection();
        void disconnect();
        bool connected() const;

    private:
        friend class ColorScale;
        struct Registry;
        struct Entry;
        Connection(std::weak_ptr<Registry> registry, std::weak_ptr<Entry> entry);
        std::weak_ptr<Registry> registry_;
        std::weak_ptr<Entry> entry_;
    };

    // Six classes over 0 to 100 graded yellow, green, red.
    ColorScale();
    ColorScale(const ColorScale&) = delete;
    ColorScale& operator=(const ColorScale&) = delete;
    ~ColorScale();

    long colorMin = 65535;               // first colour of the stored gradient
    long colorMid = 65280;               // middle colour; negative for a two-colour gradient
    long colorMax = 255;                 // last colour of the stored gradient
    std::string unidad;                  // unit the legend writes after the values
    bool allowChange = true;             // the legend may add and remove classes and change the range
    bool allowChangeOneValEvent = false; // the legend may change the value of a one-value class
    std::string changeOneValText = "Cambiar valor";
    bool dateValues = false; // the values are day serials

    [[nodiscard]] Connection onChanged(ChangedHandler handler);
    [[nodiscard]] Connection onClassValueChanged(ClassValueChangedHandler handler);

    double valueMin() const { return valueMin_; }
    double valueMax() const { return valueMax_; }
    int count() const { return static_cast<int>(classes_.size()); }
    // The class itself: changing it changes the scale (without an event).
    ClasePtr getClass(int i) const;
    void setClassColor(int i, long value);
    // Gives a one-value class the value v; a class spanning a range is refused
    // with a message.
    void setClassValue(int i, double v);

    // Stores the gradient and colours the classes with it; a negative c2 makes
    // it the two-colour gradient from c1 to c3.
    void degrade(long c1, long c2, long c3, bool raise);
    void degrade2(long c1, long c2, bool raise);
    // Stores the range and splits it evenly over the classes; the colours stay.
    void calcRanges(double min, double max, bool raise);

    void addClass();
    void quitClass();
    void addClassManual(double lo, double hi);
    // n below 1 is taken as 1.
    void setClassNumber(int n);
    void setClassNumberExt(int n, double min, double max);
    void clearClass(double lo, double hi);
    // One class per value d of the set, from d - d frac to d + d frac; nothing
    // happens for a missing or empty set. The stored range is kept.
    void loadFromSetList(const std::shared_ptr<SetList>& s, float frac);

    // Everything a scale shows and colours by, apart from who listens to it:
    // its classes, range, gradient, unit and what the legend may change.
    struct Contents {
        std::vector<Clase> classes;
        double valueMin = 0;
        double valueMax = 100;
        long colorMin = 65535;
        long colorMid = 65280;
        long colorMax = 255;
        std::string unidad;
        bool allowChange = true;
        bool allowChangeOneValEvent = false;
        std::string changeOneValText;
        bool dateValues = false;
    };
    Contents contents() const;
    // Gives the scale the contents taken from it (or from another) before, and
    // raises Changed once.
    void restore(const Contents& c);

    long getColor(double v) const;
    ClasePtr getClassByValue(double v) const;
    // The first class whose upper limit is not below v; the last class for a
    // value above every limit.
    int getClassIndexByValue(double v) const;

private:
    std::shared_ptr<ColorScale> keepAlive();
    void initClasses(int n);
    void recolour();
    void checkIndex(int i) const;
    void raiseChanged();
    void raiseClassValueChanged(int index, double oldValue, double newValue);

    std::vector<ClasePtr> classes_;
    double valueMin_ = 0;
    double valueMax_ = 100;
    std::shared_ptr<Connection::Registry> registry_;
};

using ColorScalePtr = std::shared_ptr<ColorScale>;
