/*
 * Writes the dose maps of one or more channels as a grid of square cells, either as a PRE file
 * with a zero-filled companion or as a VRT file. Channels must be added first, since each one
 * joins the shared box that gives both writers the grid's origin and size. A writer settles the
 * cell side with the user, writes the header, asks the channels for the polygons under one row of
 * cell centres at a time, and commits only after the last cell. The channel chosen for display
 * affects the layer list and the colour scale, not the files.
 */
#include "GphPrescOrv.h"

#include "GridFileWriter.h"
#include "InputPrompt.h"
#include "PreGridFile.h"
#include "Progress.h"
#include "RTreeFunctions.h"
#include "VrtGridFile.h"

#include "model/geometry/BoundingBox.h"
#include "model/files/FileFormats.h"
#include "model/saving/FileReplacement.h"
#include "model/files/FileProperties.h"
#include "model/numbers/General.h"
#include "model/display/MessageSink.h"
#include "model/numbers/SystemServices.h"
#include "model/numbers/Vb.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr double MetresPerDegreeLat = 111320;
constexpr const char* PrescriptionName = "Prescripción";
constexpr const char* ProgressCaption = "Generando Prescripción";
constexpr const char* PromptTitle = "Fieldora";
// Consoles take at most this many cells on a side; the suggested width aims
// a little below it, leaving room for the margin of two cells on each side.
constexpr double PreMaxCells = 480;
constexpr double PreSuggestCells = 476;
constexpr double VrtMaxCells = 250;
constexpr double VrtSuggestCells = 246;
// The header keeps the cell side in an Integer that the consoles double.
constexpr long MaxWidth = 16383;
// The PRE header stores the row and column counts as 16-bit signed numbers, so this is a hard
// limit of the format, unlike PreMaxCells, which the user may overrule.
constexpr double MaxGridSide = 32767;
constexpr std::size_t RptBytesPerCell = 32;

void warn(const std::string& text)
{
    messageSink().show(text, MessageButtons::Ok, MessageIcon::Exclamation);
}

// The file and the reason, in the window's language, as a failed export says
// it: "No se puede escribir el archivo: ", the path, the reason in brackets.
void warnNotWritten(const GridFileWriter& file)
{
    std::string text = fileFormats::loadString(287);
    // The built-in Spanish text stands in when the string table yields nothing, so the path is
    // never shown without an explanation.
    if (text.empty())
        text = "No se puede escribir el archivo: ";
    const std::string reason = FileReplacement::reasonText(file.error());
    warn(text + file.target() + (reason.empty() ? "" : " (" + reason + ")"));
}

// An Integer cell value, or nothing (with the reason shown) when it does not
// fit the file's 16-bit cells. A grid may keep the dose scaled (cell = dose
// times scale); the message names the dose as the user gave it.
std::optional<std::int16_t> fileDose(double cell, double given, double scale)
{
    // Rounding comes before the range test, so 32767.4 is accepted as 32767 while 32767.5 becomes
    // 32768 and is refused.
    const double d = Vb::roundHalfEven(cell);
    constexpr double lowest = std::numeric_limits<std::int16_t>::min();
    constexpr double highest = std::numeric_limits<std::int16_t>::max();
    // Written as a negated "inside the range" so that NaN, which fails both comparisons, is
    // refused too and never reaches the cast.
    if (!(d >= lowest && d <= highest)) {
        // Dividing the limits by scale gives them in the user's units: with scale 100 a dose of
        // 400 makes a cell of 40000, and the message names 400 and the range -327.68 to 327.67.
        warn("La dosis " + Vb::CStr(given) + " está fuera del rango que admite el archivo (" +
             Vb::CStr(lowest / scale) + " a " + Vb::CStr(highest / scale) + ").");
        return std::nullopt;
    }
    return static_cast<std::int16_t>(d);
}

std::optional<std::int16_t> fileDose(double value)
{
    return fileDose(value, value, 1);
}

// Takes a double so that a typed width can be tested before it is narrowed to 16 bits; a refusal
// has already been shown to the user when this returns false.
bool validWidth(double width)
{
    if (width >= 1 && width <= MaxWidth)
        return true;
    warn("El ancho de labor debe estar entre 1 y " + std::to_string(MaxWidth) + " mts.");
    return false;
}

bool validResolution(double resolution)
{
    // An infinite side must be refused here because it would pass the first test and then be
    // written to the header and used in every cell position.
    if (resolution > 0 && std::isfinite(resolution))
        return true;
    warn("La resolución debe ser mayor a 0.");
    return false;
}

// What the user is told of a grid with more cells on a side than the consoles
// take: the message before the cell side suggested instead, and after it.
struct CellLimit {
    double maxCells;
    double suggestCells;
    const char* tooLarge;
    const char* question;
};

// The rows and columns of the grid over box with cells of side metres. While
// the grid is too large for the consoles the user may give a larger side, which
// adopt takes from the answer typed when it is one. False when the user
// cancelled.
template <class Side, class Adopt>
bool fitConsoleCells(const BoundingBox& box, Side& side, const CellLimit& limit, Adopt adopt, double& rows,
                     double& cols)
{
    for (;;) {
        // Two of the four extra cells lie before the box and the rest after it. A height of 105
        // with side 10 gives 10 + 4 = 14 rows, or 140 m: 20 m before the box, 105 m of box and 15
        // m after it.
        rows = std::floor(box.Height / side) + 4;
        cols = std::floor(box.Width / side) + 4;
        if (rows <= limit.maxCells && cols <= limit.maxCells)
            return true;
        // The longer side of the box decides. For a box of 10000 by 5000 m and a target of 476
        // cells, 10000 / 476 rounds to 21, and side 21 gives 476 + 4 = 480 rows, just within the
        // PRE limit.
        const std::int32_t larger = RTreeFunctions::maxLong(Vb::CLng(box.Height / limit.suggestCells),
                                                            Vb::CLng(box.Width / limit.suggestCells));
        const double suggested = General::roundSignificant(larger);
        const MessageAnswer answer = messageSink().show(limit.tooLarge + Vb::CStr(suggested) + limit.question,
                                                        MessageButtons::YesNoCancel, MessageIcon::Exclamation);
        // "No" keeps the present side and accepts the oversized grid, so callers must still test
        // rows and cols against what their file format can hold.
        if (answer == MessageAnswer::No)
            return true;
        if (answer != MessageAnswer::Yes)
            return false;
        const std::string typed =
            inputPrompt().showInput(inputPrompt().text(NewWidthPromptText), PromptTitle, Vb::CStr(larger), true);
        // An empty or refused answer leaves side unchanged, so the next pass finds the same excess
        // and asks again; only "No", "Cancel" or a large enough side ends the loop.
        if (!typed.empty())
            adopt(typed, side);
    }
}

// Closes the progress window on every way out of a writer.
class ProgressScope {
public:
    ProgressScope(float max, const std::string& caption)
    {
        progressWindow().init(max, caption, true);
        systemServices().yield();
        // The window moves and answers at whole 1 % steps, as the bar does.
        step_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(Vb::roundHalfEven(max / 100)));
    }
    ~ProgressScope() { progressWindow().unload(); }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    // Reports done cells; true when the user cancelled.
    bool advance(std::int64_t done)
    {
        progressWindow().setProgress(static_cast<float>(done));
        if (done % step_ == 0)
            systemServices().yield();
        return progressWindow().canceled();
    }

private:
    std::int64_t step_ = 1;
};

} // namespace

// Ignores a null channel. The order of the calls fixes the channel numbers in the summary and the
// order of the doses within each cell of the files.
void GphPrescOrv::addChannel(const GphPrescPtr& presc)
{
    if (!presc)
        return;
    channels_.push_back(presc);
    const std::string n = std::to_string(channels_.size());
    bound()->addGph(presc);
    std::string column;
    // The column is read once, here, so the dose column should be chosen before the channel is
    // added; with none chosen (-1) the summary shows an empty name.
    const int col = presc->columnaDosis();
    if (presc->dosisNames && col >= 1 && static_cast<std::size_t>(col) <= presc->dosisNames->size())
        column = (*presc->dosisNames)[static_cast<std::size_t>(col) - 1];
    resumen()->addProperty("Archivo (C " + n + ")", presc->FileName, "");
    resumen()->addProperty("Columna (C " + n + ")", column, "");
}

// i counts from 0, although the summary and the prompts number the channels from 1.
GphPrescPtr GphPrescOrv::channel(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= channels_.size())
        throw Vb::Error(9, "GphPrescOrv.channel", "Subscript out of range");
    return channels_[static_cast<std::size_t>(i)];
}

// Falls back to the first channel when the chosen index is out of range, which is why
// setCurrentChannel can store its argument unchecked. Null only when there are no channels.
GphPrescPtr GphPrescOrv::shownChannel() const
{
    if (channels_.empty())
        return nullptr;
    if (currentChannel_ >= 0 && static_cast<std::size_t>(currentChannel_) < channels_.size())
        return channels_[static_cast<std::size_t>(currentChannel_)];
    return channels_.front();
}

// Asks for everything first (backup doses, then cell width) and opens the file only once the grid
// is known to fit. Returns false on cancel, on refused input and on write failure; the width may
// end up larger than the one passed in.
bool GphPrescOrv::generatePRE(const std::string& path, std::int16_t width)
{
    if (channels_.empty() || !validWidth(width))
        return false;
    const std::size_t n = channels_.size();

    // Backup doses, for cells whose centre lies in no polygon of the channel.
    std::vector<std::int16_t> backupDose(n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        const SetListPtr set = channels_[k]->currentDosisSet();
        const double average = set ? static_cast<double>(set->getRealAverage()) : 0;
        const std::string answer = inputPrompt().showInput("Dosis de reguardo para canal " + std::to_string(k + 1),
                                                           PromptTitle, Vb::CStr(std::floor(average)), true);
        // An empty answer keeps the backup dose at 0 and goes on to the next channel; it does not
        // stop the export.
        if (answer.empty())
            continue;
        double typed = 0;
        if (!Vb::tryParseNumber(answer, Vb::localeDecimalSeparator(), typed)) {
            warn("La dosis debe ser un valor numérico");
            return false;
        }
        // Checked now so that an unusable backup dose is reported before the grid is computed, not
        // in the middle of the file.
        const std::optional<std::int16_t> dose = fileDose(typed);
        if (!dose)
            return false;
        backupDose[k] = *dose;
    }

    const BoundingBox& box = *bound();
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is 111320 *
    // 0.5 = 55660 m. The box's northern edge sets one value for the whole grid, and the origin,
    // the cell centres and the header must all use this same number.
    const double mPerDegLon = Vb::roundHalfEven(MetresPerDegreeLat * std::cos(General::degToRad(box.YMax)));

    const CellLimit limit{PreMaxCells, PreSuggestCells,
                          "El tamaño de la prescripción es demasiado grande para algunas consolas.\r\n"
                          "Para que la prescripción funcione en dichas consolas, el ancho de labor no debe ser "
                          "menor a ",
                          "\r\nDesea cambiar el ancho de labor?"};
    auto adoptWidth = [](const std::string& typed, std::int16_t& side) {
        // The range test runs on the double, before the cast, since a typed 40000 would not fit
        // the 16-bit width.
        const double w = Vb::roundHalfEven(Vb::Val(typed));
        if (validWidth(w))
            side = static_cast<std::int16_t>(w);
    };
    double rows = 0;
    double cols = 0;
    if (!fitConsoleCells(box, width, limit, adoptWidth, rows, cols))
        return false;
    // Needed even after fitConsoleCells, because a user who answers "No" there can still leave
    // more cells than the header's 16-bit counts can hold.
    if (rows > MaxGridSide || cols > MaxGridSide) {
        warn("La prescripción tendría más de 32767 celdas de lado; elija un ancho de labor mayor.");
        return false;
    }
    const long rowCount = static_cast<long>(rows);
    const long colCount = static_cast<long>(cols);

    // The origin is the north-west corner, two cells outside the box. It has to use the width as
    // fitConsoleCells left it, so it cannot be computed earlier.
    const double north = box.YMax + (width * 2.0) / MetresPerDegreeLat;
    const double west = box.XMin - (width * 2.0) / mPerDegLon;

    GridFileWriter pre(path);
    PreGridFile::Header header;
    header.north = north;
    header.west = west;
    header.cols = static_cast<std::int16_t>(colCount);
    header.rows = static_cast<std::int16_t>(rowCount);
    header.width = width;
    // Metres per minute of longitude, from the same rounded value as the cell positions: 55660 /
    // 60 rounds to 928.
    header.metresPerMinuteLon = static_cast<std::int16_t>(Vb::roundHalfEven(mPerDegLon / 60));
    // A single channel is stored as 0, not 1; two or more are stored as their count.
    header.channelByte = n == 1 ? 0 : static_cast<std::uint8_t>(n);
    pre.writeBytes(PreGridFile::headerBytes(header));
    // Stops on a file that cannot be written before the long pass over the cells starts.
    if (!pre.ok()) {
        warnNotWritten(pre);
        return false;
    }

    {
        ProgressScope progress(static_cast<float>(rowCount) * static_cast<float>(colCount), ProgressCaption);
        std::vector<double> xs(static_cast<std::size_t>(colCount));
        // Positions are those of cell centres. With width 10 the first centre lies 5 m east of the
        // grid's edge, thus 15 m west of the box, and column 2 is the first one inside it. The
        // list ascends, as getPolygonsAlongRow requires, and serves every row.
        for (long c = 0; c < colCount; ++c)
            xs[static_cast<std::size_t>(c)] = west + (static_cast<double>(width) * c + width / 2.0) / mPerDegLon;
        // One list per channel, refilled for each row. The pointers do not own the polygons; the
        // channels do, so their maps must not be reloaded while a row is in use.
        std::vector<std::vector<GphPolygonMulti*>> rowPolygons(n);
        for (long r = 0; r < rowCount; ++r) {
            // Rows run from north to south, so y falls as r grows.
            const double y = north - (static_cast<double>(width) * r + width / 2.0) / MetresPerDegreeLat;
            for (std::size_t k = 0; k < n; ++k)
                channels_[k]->getPolygonsAlongRow(y, xs, rowPolygons[k]);
            for (long c = 0; c < colCount; ++c) {
                // The doses of all channels are written together for each cell: two channels give
                // A0 B0 A1 B1 and so on, two bytes each.
                for (std::size_t k = 0; k < n; ++k) {
                    std::int16_t dose = backupDose[k];
                    // The backup dose applies only where no polygon lies; a polygon whose dose is
                    // 0 writes 0.
                    if (const GphPolygonMulti* polygon = rowPolygons[k][static_cast<std::size_t>(c)]) {
                        const std::optional<std::int16_t> d = fileDose(polygon->value);
                        if (!d)
                            return false;
                        dose = *d;
                    }
                    pre.writeInt16(dose);
                }
                // The cast to 64 bits comes before the product, as long may have only 32 bits.
                // Cancelling returns before any commit.
                if (progress.advance(static_cast<std::int64_t>(r) * colCount + c))
                    return false;
            }
        }
    }
    if (!pre.ok()) {
        warnNotWritten(pre);
        return false;
    }

    // The companion goes in place together with the grid, never beside an
    // older grid, and a grid never goes in place without its companion.
    const std::string companion = PreGridFile::companionPath(path);
    // When the companion's name equals the grid's own, writing it would replace the grid, so the
    // grid is committed alone.
    if (companion == path) {
        if (!pre.commit()) {
            warnNotWritten(pre);
            return false;
        }
        return true;
    }
    GridFileWriter rpt(companion);
    // The size is computed in 64 bits: at the limit of 32767 by 32767 cells it passes 34 thousand
    // million bytes, far beyond 32 bits.
    rpt.writeZeros(static_cast<std::uint64_t>(rowCount) * static_cast<std::uint64_t>(colCount) * RptBytesPerCell);
    if (!rpt.ok()) {
        warnNotWritten(rpt);
        return false;
    }
    if (!GridFileWriter::commitTogether(pre, rpt)) {
        warnNotWritten(pre);
        return false;
    }
    return true;
}

// Writes just the companion for a grid of the given size, for example 100 by 100 cells giving
// 320000 zero bytes. path is the grid's path, from which the companion's name is derived.
bool GphPrescOrv::generateRPT(const std::string& path, long rows, long cols)
{
    const std::string companion = PreGridFile::companionPath(path);
    // Negative counts would turn into huge sizes in the unsigned product below; they are refused
    // without a message.
    if (rows < 0 || cols < 0)
        return false;
    GridFileWriter rpt(companion);
    rpt.writeZeros(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) * RptBytesPerCell);
    if (!rpt.ok() || !rpt.commit()) {
        warnNotWritten(rpt);
        return false;
    }
    return true;
}

// Fills the fixed field b with one byte per character and cuts s to what fitted, so the caller
// sees the text as stored. With a field of 4, "ABCDEF" becomes "ABCD" without a closing zero,
// while "AB" is followed by one zero and the last byte keeps its old value.
void GphPrescOrv::strToBytes(std::string& s, std::vector<std::uint8_t>& b)
{
    std::vector<std::string> chars = VrtGridFile::characters(s);
    if (chars.size() > b.size()) {
        chars.resize(b.size());
        s.clear();
        for (const std::string& ch : chars)
            s += ch;
    }
    for (std::size_t i = 0; i < chars.size(); ++i)
        b[i] = VrtGridFile::ansiCode(chars[i]);
    if (chars.size() < b.size())
        b[chars.size()] = 0;
}

// Works like generatePRE with three differences: rows run from south to north, doses are stored
// times 100, and cells without a polygon get 0 with no backup dose asked for. name and description
// come back shortened if they exceed their fields.
bool GphPrescOrv::generateVRT(const std::string& path, float resolution, std::string& name, std::string& description)
{
    if (channels_.empty() || !validResolution(resolution))
        return false;
    const std::size_t n = channels_.size();
    const BoundingBox& box = *bound();
    // Taken at the southern edge, where this grid has its origin, so the value can differ slightly
    // from the one generatePRE uses for the same box.
    const double mPerDegLon = Vb::roundHalfEven(MetresPerDegreeLat * std::cos(General::degToRad(box.YMin)));

    const CellLimit limit{VrtMaxCells, VrtSuggestCells,
                          "El tamaño de la prescripción resultará demasiado grande.\r\n"
                          "En este caso, es recomendable que la resolución sea mayor a ",
                          "\r\nDesea cambiar la resolución?"};
    auto adoptResolution = [](const std::string& typed, float& side) {
        const float r = Vb::CSng(Vb::Val(typed));
        if (validResolution(r))
            side = r;
    };
    double rows = 0;
    double cols = 0;
    if (!fitConsoleCells(box, resolution, limit, adoptResolution, rows, cols))
        return false;
    // Guards the 32-bit counts of this header, since the user may have kept a very small
    // resolution by answering "No".
    if (rows > std::numeric_limits<std::int32_t>::max() || cols > std::numeric_limits<std::int32_t>::max()) {
        warn("La prescripción tendría demasiadas celdas; elija una resolución mayor.");
        return false;
    }
    const long rowCount = static_cast<long>(rows);
    const long colCount = static_cast<long>(cols);

    // Narrowed to single precision because the file stores it so. The cell centres below start
    // from these narrowed values, which keeps each dose at the place a reader computes from the
    // header; using the exact box there would shift the cells against it.
    const float south = Vb::CSng(box.YMin - (static_cast<double>(resolution) * 2) / MetresPerDegreeLat);
    const float west = Vb::CSng(box.XMin - (static_cast<double>(resolution) * 2) / mPerDegLon);

    // Zeroed beforehand because strToBytes leaves the bytes after the closing zero untouched.
    std::vector<std::uint8_t> nameField(VrtGridFile::NameSize, 0);
    std::vector<std::uint8_t> descriptionField(VrtGridFile::DescriptionSize, 0);
    strToBytes(name, nameField);
    strToBytes(description, descriptionField);

    GridFileWriter vrt(path);
    vrt.writeInt32(VrtGridFile::Magic);
    vrt.writeSingle(west);
    vrt.writeSingle(south);
    vrt.writeSingle(resolution);
    vrt.writeInt32(static_cast<std::int32_t>(colCount));
    vrt.writeInt32(static_cast<std::int32_t>(rowCount));
    vrt.writeByte(static_cast<std::uint8_t>(n));
    vrt.writeBytes(std::string(nameField.begin(), nameField.end()));
    vrt.writeBytes(std::string(descriptionField.begin(), descriptionField.end()));
    vrt.writeZeros(4);
    if (!vrt.ok()) {
        warnNotWritten(vrt);
        return false;
    }

    {
        ProgressScope progress(static_cast<float>(rowCount) * static_cast<float>(colCount), ProgressCaption);
        std::vector<double> xs(static_cast<std::size_t>(colCount));
        for (long c = 0; c < colCount; ++c)
            xs[static_cast<std::size_t>(c)] =
                static_cast<double>(west) + (static_cast<double>(resolution) * c + resolution / 2.0) / mPerDegLon;
        std::vector<std::vector<GphPolygonMulti*>> rowPolygons(n);
        for (long r = 0; r < rowCount; ++r) {
            // Adding to the southern origin makes row 0 the southernmost one.
            const double y = static_cast<double>(south) +
                             (static_cast<double>(resolution) * r + resolution / 2.0) / MetresPerDegreeLat;
            for (std::size_t k = 0; k < n; ++k)
                channels_[k]->getPolygonsAlongRow(y, xs, rowPolygons[k]);
            for (long c = 0; c < colCount; ++c) {
                for (std::size_t k = 0; k < n; ++k) {
                    std::int16_t value = 0;
                    if (const GphPolygonMulti* polygon = rowPolygons[k][static_cast<std::size_t>(c)]) {
                        const std::optional<std::int16_t> v =
                            fileDose(static_cast<double>(Vb::CSng(static_cast<double>(polygon->value) * 100)),
                                     polygon->value, 100);
                        if (!v)
                            return false;
                        value = *v;
                    }
                    vrt.writeInt16(value);
                }
                if (progress.advance(static_cast<std::int64_t>(r) * colCount + c))
                    return false;
            }
        }
    }
    // The order matters: commit runs only if every write succeeded, so an incomplete grid is not
    // put in place.
    if (!vrt.ok() || !vrt.commit()) {
        warnNotWritten(vrt);
        return false;
    }
    return true;
}

void GphPrescOrv::setCurrentChannel(int ch)
{
    currentChannel_ = ch;
}

int GphPrescOrv::channelsCnt()
{
    return static_cast<int>(channels_.size());
}

std::string GphPrescOrv::name()
{
    return PrescriptionName;
}

std::string GphPrescOrv::path()
{
    return PrescriptionName;
}

bool GphPrescOrv::visible()
{
    return true;
}

std::string GphPrescOrv::icon()
{
    return "dosis";
}

std::shared_ptr<ColorScale> GphPrescOrv::escalaColores()
{
    const GphPrescPtr shown = shownChannel();
    return shown ? shown->escalaColor() : nullptr;
}

std::shared_ptr<FileProperties> GphPrescOrv::resumen()
{
    return FileProperties::ensure(summary_);
}

std::shared_ptr<BoundingBox> GphPrescOrv::bound()
{
    return BoundingBox::ensure(box_);
}

// Lists just the shown channel, while bound() covers the box of all of them; the list is empty
// when there are no channels.
std::vector<GphPtr> GphPrescOrv::gphList()
{
    std::vector<GphPtr> list;
    if (const GphPrescPtr shown = shownChannel())
        list.push_back(shown);
    return list;
}

std::string GphPrescOrv::id()
{
    return "";
}

long GphPrescOrv::priority()
{
    return 0;
}
