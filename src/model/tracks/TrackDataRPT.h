#pragma once

#include "model/tracks/TrackDataBase.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the export columns of one console point are made from, for writers
// that read a million rows without a Cell for each of their fields: the
// values getCell converts, as the record holds them.
struct ConsoleRow {
    std::array<std::int32_t, 4> applied{};
    std::array<std::int32_t, 4> specified{};
    int channels = 0; // the applied channels, as the columns count them
    float speed = 0;
    std::int32_t alarms = 0;
    float width = 0; // metres
    std::uint8_t hour = 0, minute = 0, second = 0, day = 0, month = 0;
    std::int16_t year = 0;
    bool dated = false;
};

// The record of one point of a seeding or spraying console's work: per channel
// the applied and the specified dose, and the speed, working width, alarm bits,
// time of day and, when the console wrote it, the date. The position belongs to
// the track. The record answers its swath colour from the main window's colour
// mode (MapState), its info text and its export columns.
//
// The working width is the TrackData property trocha() / setTrocha(). Every
// reader sets both dose arrays, with the same number of channels (1 to 4),
// before the record is used; a channel missing from an array reads as 0.
class TrackDataRPT final : public TrackDataBase {
public:
    // Wide fields first, so that a record, of which a job holds a million,
    // has no padding to speak of.
    float velocidad = 0;      // km/h
    std::int32_t Alarmas = 0; // bit i set: alarm i is on
    std::int32_t id = 0;      // index of the record in its file
    // 0 a seeding console, 1 a spraying console, 2 the old headerless layout.
    std::int32_t consola = 0;
    std::uint8_t canales = 0;   // kept for the file layout; nothing reads it
    std::uint8_t secciones = 0; // sections column of an 8-column text log
    std::uint8_t t_hora = 0;
    std::uint8_t t_minutos = 0;
    std::uint8_t t_segundos = 0;
    std::uint8_t t_dia = 0;
    std::uint8_t t_mes = 0;

private:
    // The channel counts of the two dose arrays, applied in the low four bits
    // and specified in the high four, kept in the byte the fields around it
    // leave free: so a record takes 72 bytes, not 80.
    std::uint8_t doseCounts_ = 0;

public:
    std::int16_t t_anio = 0; // four digits
    bool tiene_fecha = false;

    // The day that undated points fall on, captured by a reader once per read so
    // that every record of one file takes the same day, even across midnight.
    // Captures nest; the former day comes back when a capture ends.
    class TodayCapture {
    public:
        // Today by the system clock.
        TodayCapture();
        // The date part of the given day serial.
        explicit TodayCapture(double day);
        ~TodayCapture();
        TodayCapture(const TodayCapture&) = delete;
        TodayCapture& operator=(const TodayCapture&) = delete;

    private:
        std::optional<double> previous_;
    };
    // The captured day; outside any capture, the date of the system clock now.
    static double today();

    void setCaudal(const std::vector<std::int32_t>& values)
    {
        doseCounts_ = static_cast<std::uint8_t>((doseCounts_ & 0xF0) | caudal_.assign(values));
    }
    // So that a braced list of doses is not taken for the TrackData rate.
    void setCaudal(std::initializer_list<std::int32_t> values) { setCaudal(std::vector<std::int32_t>(values)); }
    std::vector<std::int32_t> getCaudal() const { return caudal_.toVector(appliedCount()); }
    // The channels whose applied doses the record holds.
    int channels() const { return static_cast<int>(appliedCount()); }
    void setDosis(const std::vector<std::int32_t>& values)
    {
        doseCounts_ = static_cast<std::uint8_t>((doseCounts_ & 0x0F) | dosis_.assign(values) << 4);
    }
    std::vector<std::int32_t> getDosis() const { return dosis_.toVector(specifiedCount()); }
    // The first n doses (four at most) of each array, as a record made from
    // a track's columns takes them.
    void setDoses(const std::int32_t* applied, const std::int32_t* specified, std::size_t n)
    {
        const std::uint8_t kept = caudal_.assign(applied, n);
        dosis_.assign(specified, n);
        doseCounts_ = static_cast<std::uint8_t>(kept | kept << 4);
    }
    // The first N doses of each array, for readers that hold a record's four
    // dose pairs in place; N is known when the reader is compiled, so this
    // costs a record a few stores.
    template <std::size_t N>
    void setDoses(const std::array<std::int32_t, 4>& applied, const std::array<std::int32_t, 4>& specified)
    {
        caudal_.assign<N>(applied);
        dosis_.assign<N>(specified);
        doseCounts_ = static_cast<std::uint8_t>(N | N << 4);
    }

    // The date t_anio-t_mes-t_dia; fields out of range roll over into the next
    // month or year rather than fail.
    double fecha() const;
    // "hh:mm:ss".
    std::string hora() const;
    // The date (today for an undated point) and the time of day.
    double fechaHora() const;
    // The short date text, " - " and the time for a dated point; the time alone otherwise.
    std::string fechaHoraStr() const;
    // Days (when dated and more than 0) and minutes from other to this point.
    std::string getTimeDifStr(const TrackDataRPT& other) const;

    // Sums over the channels.
    float TrackData_caudal() const;
    float dosisTotal() const;
    // Dose error in percent for the main window's channel; 0 when the specified
    // dose is not above 0 or the record lacks the channel.
    float getError() const;
    // Whether the point has an alarm that the alarm filter lets through.
    bool onAlarm() const;

    // TrackData: the rate is the sum of the applied doses; writing it does nothing.
    float caudal() const override { return TrackData_caudal(); }
    void setCaudal(float) override {}
    long color() const override;
    std::string resumen() const override;
    // Per channel k "D_Real<k+1>" and "D_Espec<k+1>", then "Velocidad",
    // "Alarmas", "AnchoLabor" (centimetres while a text export runs), "Hora",
    // and "Fecha" for a dated point only.
    int getColumnCount() const override;
    std::string getColumnNname(int index) const override;
    long getColumnNtype(int index) const override;
    Cell getCell(int col) const override;
    // The values getCell reads.
    void fillRow(ConsoleRow& row) const;
    // A width in metres as its column gives it: centimetres while a text export runs.
    static float widthCell(float metres);

    // What export column index holds for a record of the given channels,
    // dated or not; channel is the dose's channel, -1 for the other columns.
    enum class Column { None, Applied, Specified, Speed, Alarms, Width, Time, Date };
    static Column columnOf(int index, int channels, bool dated, int& channel);

private:
    Column column(int index, int& channel) const { return columnOf(index, channels(), tiene_fecha, channel); }
    std::size_t appliedCount() const { return doseCounts_ & 0x0Fu; }
    std::size_t specifiedCount() const { return doseCounts_ >> 4; }
    std::int32_t applied(int channel) const;
    std::int32_t specified(int channel) const;
    long defaultColor() const;
    std::string alarmList() const;

    // Up to four channels kept inline: a job holds a million records, and two
    // heap arrays per record would double its memory.
    class DoseArray {
    public:
        // Answers how many values are kept: four at most.
        std::uint8_t assign(const std::vector<std::int32_t>& values) { return assign(values.data(), values.size()); }
        std::uint8_t assign(const std::int32_t* values, std::size_t count)
        {
            const std::size_t n = count < values_.size() ? count : values_.size();
            for (std::size_t i = 0; i < n; ++i)
                values_[i] = values[i];
            return static_cast<std::uint8_t>(n);
        }
        template <std::size_t N>
        void assign(const std::array<std::int32_t, 4>& values)
        {
            static_assert(N >= 1 && N <= 4);
            for (std::size_t i = 0; i < 4; ++i)
                values_[i] = i < N ? values[i] : 0;
        }
        std::int32_t operator[](std::size_t i) const { return values_[i]; }
        // The sum of the first n values, in channel order.
        float sum(std::size_t n) const
        {
            float total = 0;
            for (std::size_t i = 0; i < n; ++i)
                total += static_cast<float>(values_[i]);
            return total;
        }
        std::vector<std::int32_t> toVector(std::size_t n) const { return {values_.data(), values_.data() + n}; }

    private:
        std::array<std::int32_t, 4> values_{};
    };

    DoseArray caudal_;
    DoseArray dosis_;
};

using TrackDataRPTPtr = std::shared_ptr<TrackDataRPT>;
