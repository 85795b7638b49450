#include "ShapefileReader.h"

#include "ReadAheadFiles.h"
#include "RingRoles.h"

#include "model/files/FileFormats.h"
#include "model/saving/FileReplacement.h"
#include "model/numbers/PlainText.h"
#include "model/numbers/Vb.h"

#include <shapefil.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <initializer_list>
#include <iterator>
#include <system_error>
#include <vector>

namespace {

const char* const kSource = "ShapefileReader";

// shapelib reports its complaints through this hook; the reader raises its own
// errors, so nothing is written to the terminal.
void quietError(const char*) {}

SAHooks quietHooks()
{
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.Error = quietError;
    return hooks;
}

[[noreturn]] void fail(long number, const std::string& description)
{
    throw Vb::Error(number, kSource, description);
}

// What went wrong, told after the prescription's own words: one line each of
// the string table's text 293, in this order, in the window's language; %1
// and %2 stand for the name or the numbers the description gives.
enum class Fault : std::size_t {
    NoFile,
    NoIndex,
    NoTable,
    NotAShapefile,
    Damaged,
    NoPolygons,
    ShapesMissing,
    NotDegrees,
    TableDamaged,
    TableIncomplete,
    TableRecords,
    NoCurrentRecord,
    UnreadableValue,
    NotPolygons,
    InvalidCoordinates,
    AtRecord,
};

// The same lines in Spanish, for a program that installed no string table.
constexpr const char* SpanishFaults[] = {
    "no se encontró el archivo %1",
    "falta el índice del archivo (.shx)",
    "falta la tabla de atributos del archivo (.dbf)",
    "el archivo está dañado o no es un archivo Shape",
    "el archivo está dañado o incompleto",
    "el archivo no contiene polígonos",
    "el archivo está incompleto: su índice anuncia %1 figuras y faltan datos desde la figura %2",
    "las coordenadas no están en grados; el archivo debe estar en latitud/longitud (grados decimales)",
    "la tabla de atributos (.dbf) está dañada",
    "la tabla de atributos (.dbf) está incompleta",
    "la tabla de atributos tiene %1 registros y el archivo %2 figuras",
    "no hay un registro actual",
    "no se pudo leer el registro %1 de la tabla de atributos",
    "el archivo contiene figuras que no son polígonos",
    "el archivo tiene coordenadas inválidas",
    " (registro %1)",
};
static_assert(std::size(SpanishFaults) == static_cast<std::size_t>(Fault::AtRecord) + 1);

std::string describe(Fault fault, std::initializer_list<std::string> values = {})
{
    const auto index = static_cast<std::size_t>(fault);
    const std::string table = fileFormats::loadString(293);
    std::string text = SpanishFaults[index];
    std::size_t start = 0;
    for (std::size_t line = 0; start <= table.size(); ++line) {
        const std::size_t end = std::min(table.find('\n', start), table.size());
        if (line == index) {
            if (end > start)
                text = table.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    std::size_t mark = 1;
    for (const std::string& value : values) {
        const std::string place = "%" + std::to_string(mark++);
        if (const std::size_t at = text.find(place); at != std::string::npos)
            text.replace(at, place.size(), value);
    }
    return text;
}

// The file beside the shapefile with the given extension, in lower or upper
// case, as the programs that write shapefiles spell it; "" when neither exists.
std::string sibling(const std::filesystem::path& base, const std::string& lower, const std::string& upper)
{
    for (const std::string& ext : {lower, upper}) {
        std::filesystem::path candidate = base;
        candidate += ext;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate.string();
    }
    return "";
}

bool isPolygonType(int type)
{
    return type == SHPT_POLYGON || type == SHPT_POLYGONZ || type == SHPT_POLYGONM;
}

bool isUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t follow = 0;
        if (c < 0x80)
            follow = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            follow = 1;
        else if ((c & 0xF0) == 0xE0)
            follow = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            follow = 3;
        else
            return false;
        if (follow > 0 && i + follow >= s.size())
            return false;
        for (std::size_t k = 1; k <= follow; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

std::string upperAscii(std::string s)
{
    for (char& ch : s)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return s;
}

// The iconv name of the table's code page as shapelib reports it: the first
// line of the .cpg file, or "LDID/n" for the language byte of the header; ""
// when the table says nothing we know.
std::string iconvCodePage(const char* declared)
{
    if (!declared)
        return "";
    std::string page = upperAscii(declared);
    const auto begin = page.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return "";
    page = page.substr(begin, page.find_last_not_of(" \t\r\n") - begin + 1);
    if (page.rfind("LDID/", 0) == 0) {
        // The language bytes that GIS programs write, by the code page they stand for.
        static const struct {
            int ldid;
            const char* page;
        } kLanguageBytes[] = {
            {1, "CP437"},    {2, "CP850"},    {3, "CP1252"},  {8, "CP865"},   {9, "CP437"},    {10, "CP850"},
            {11, "CP437"},   {13, "CP437"},   {14, "CP850"},  {15, "CP437"},  {16, "CP850"},   {17, "CP437"},
            {18, "CP850"},   {19, "CP932"},   {20, "CP850"},  {21, "CP437"},  {22, "CP850"},   {23, "CP865"},
            {24, "CP437"},   {25, "CP437"},   {26, "CP850"},  {27, "CP437"},  {29, "CP850"},   {31, "CP852"},
            {34, "CP852"},   {35, "CP852"},   {36, "CP860"},  {37, "CP850"},  {38, "CP866"},   {55, "CP850"},
            {64, "CP852"},   {77, "CP936"},   {78, "CP949"},  {79, "CP950"},  {80, "CP874"},   {87, "CP1252"},
            {88, "CP1252"},  {89, "CP1252"},  {100, "CP852"}, {101, "CP866"}, {102, "CP865"},  {103, "CP861"},
            {106, "CP737"},  {107, "CP857"},  {120, "CP950"}, {121, "CP949"}, {122, "CP936"},  {123, "CP932"},
            {124, "CP874"},  {134, "CP737"},  {135, "CP852"}, {136, "CP857"}, {200, "CP1250"}, {201, "CP1251"},
            {202, "CP1254"}, {203, "CP1253"}, {204, "CP1257"}};
        const std::string number = page.substr(5);
        for (const auto& entry : kLanguageBytes)
            if (number == std::to_string(entry.ldid))
                return entry.page;
        return "";
    }
    if (page == "UTF-8" || page == "UTF8")
        return "UTF-8";
    if (page == "88591")
        return "ISO-8859-1";
    // "1252" and "ANSI 1252" are how some programs name the Windows pages.
    if (page.rfind("ANSI ", 0) == 0)
        page = page.substr(5);
    if (!page.empty() && page.find_first_not_of("0123456789") == std::string::npos)
        return "CP" + page;
    return page;
}

// Converts text of the given code page to UTF-8; a byte the page does not
// define becomes the replacement mark rather than a control character.
bool convertToUtf8(const std::string& page, const std::string& s, std::string& out)
{
    iconv_t cd = iconv_open("UTF-8", page.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr): how iconv_open reports a failure
        return false;
    out.clear();
    char buffer[256];
    char* in = const_cast<char*>(s.data());
    std::size_t inLeft = s.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return true;
}

// dBase texts come in the code page of whoever wrote the table: the one its
// .cpg or its language byte names, else UTF-8 when the text reads as such,
// else the Windows page that the GIS programs of the region write.
std::string toUtf8(const std::string& s, const std::string& page)
{
    bool ascii = true;
    for (char ch : s)
        if (static_cast<unsigned char>(ch) >= 0x80)
            ascii = false;
    if (ascii)
        return s;
    std::string out;
    if (!page.empty() && page != "UTF-8" && convertToUtf8(page, s, out))
        return out;
    if (isUtf8(s))
        return s;
    convertToUtf8("CP1252", s, out);
    return out;
}

bool allDigits(const std::string& s)
{
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

bool isDegrees(double lon, double lat)
{
    return lon >= -180 && lon <= 180 && lat >= -90 && lat <= 90;
}

[[noreturn]] void failNotDegrees()
{
    fail(ShapefileReader::NotDegreesError, describe(Fault::NotDegrees));
}

} // namespace

struct ShapefileReader::Files {
    SHPHandle shp = nullptr;
    DBFHandle dbf = nullptr;
    long records = 0;
    std::string codePage; // iconv name; "" when the table names none
    std::vector<std::string> names;
    std::vector<DBFFieldType> types;

    Files() = default;
    Files(const Files&) = delete;
    Files& operator=(const Files&) = delete;
    ~Files()
    {
        if (shp)
            SHPClose(shp);
        if (dbf)
            DBFClose(dbf);
    }
};

struct ShapefileReader::Shape {
    std::vector<ShapefilePart> parts;
    std::vector<GeoPoint> vertices;
};

ShapefileReader::ShapefileReader(FileAccess access) : access_(access) {}
ShapefileReader::~ShapefileReader() = default;

void ShapefileReader::open(const std::string& path)
{
    std::filesystem::path base(path);
    const std::string ext = base.extension().string();
    if (ext.size() == 4 && (ext[1] == 's' || ext[1] == 'S') && (ext[2] == 'h' || ext[2] == 'H') &&
        (ext[3] == 'p' || ext[3] == 'P'))
        base.replace_extension();
    // A save of the set stopped half way is finished or undone first: the
    // reader never opens new shapes with an old table, nor a set whose save
    // could be neither (a folder it may not write, another's save) while its
    // names hold some of its new files and some of its old ones.
    {
        const FileReplacement::NoticeBatch notices;
        for (const char* member : {".shp", ".shx", ".dbf"})
            FileReplacement::recoverBeside(base.string() + member);
    }
    for (const char* member : {".shp", ".shx", ".dbf"})
        if (const auto mixed = FileReplacement::mixedSetOf(base.string() + member))
            fail(InterruptedSaveError, FileReplacement::mixedSetText(*mixed));
    const std::string shpPath = sibling(base, ".shp", ".SHP");
    if (shpPath.empty())
        fail(FileNotFoundError, describe(Fault::NoFile, {path}));
    if (sibling(base, ".shx", ".SHX").empty())
        fail(FileNotFoundError, describe(Fault::NoIndex));
    const std::string dbfPath = sibling(base, ".dbf", ".DBF");
    if (dbfPath.empty())
        fail(FileNotFoundError, describe(Fault::NoTable));

    // A shapefile begins with the file code 9994 (big-endian) in a header of
    // 100 bytes; anything else is not one, whatever its name says.
    {
        std::ifstream in(shpPath, std::ios::binary);
        unsigned char header[100] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 0 || header[1] != 0 ||
            header[2] != 0x27 || header[3] != 0x0A)
            fail(DamagedFileError, describe(Fault::NotAShapefile));
    }

    SAHooks hooks = access_ == FileAccess::ReadAhead ? ReadAheadFiles::hooks(quietError) : quietHooks();
    auto files = std::make_unique<Files>();
    files->shp = SHPOpenLL(shpPath.c_str(), "rb", &hooks);
    if (!files->shp)
        fail(DamagedFileError, describe(Fault::Damaged));
    if (access_ == FileAccess::ReadAhead)
        SHPSetFastModeReadObject(files->shp, 1);
    int entities = 0, shapeType = 0;
    SHPGetInfo(files->shp, &entities, &shapeType, nullptr, nullptr);
    if (!isPolygonType(shapeType))
        fail(IncompatibleError, describe(Fault::NoPolygons));
    if (entities < 0)
        fail(DamagedFileError, describe(Fault::Damaged));
    // Every shape the index announces must lie within the file, or the map
    // would silently lack the polygons of its end.
    std::error_code sizeError;
    const auto shpSize = std::filesystem::file_size(shpPath, sizeError);
    if (sizeError)
        fail(DamagedFileError, describe(Fault::Damaged));
    for (int i = 0; i < entities; ++i) {
        const std::uint64_t end = static_cast<std::uint64_t>(files->shp->panRecOffset[i]) +
                                  static_cast<std::uint64_t>(files->shp->panRecSize[i]) + 8;
        if (end > shpSize)
            fail(DamagedFileError, describe(Fault::ShapesMissing, {std::to_string(entities), std::to_string(i + 1)}));
    }
    if (entities > 0) {
        double minBound[4] = {}, maxBound[4] = {};
        SHPGetInfo(files->shp, nullptr, nullptr, minBound, maxBound);
        if (!isDegrees(minBound[0], minBound[1]) || !isDegrees(maxBound[0], maxBound[1]))
            failNotDegrees();
    }

    files->dbf = DBFOpenLL(dbfPath.c_str(), "rb", &hooks);
    if (!files->dbf)
        fail(DamagedFileError, describe(Fault::TableDamaged));
    const int records = DBFGetRecordCount(files->dbf);
    const int fields = DBFGetFieldCount(files->dbf);
    if (records < 0 || fields < 0)
        fail(DamagedFileError, describe(Fault::TableDamaged));
    // The table must hold every record its header announces, or a value read
    // later would come from beyond the end of the file.
    std::error_code ec;
    const auto dbfSize = std::filesystem::file_size(dbfPath, ec);
    const std::uint64_t needed =
        static_cast<std::uint64_t>(files->dbf->nHeaderLength) +
        static_cast<std::uint64_t>(records) * static_cast<std::uint64_t>(files->dbf->nRecordLength);
    if (ec || files->dbf->nHeaderLength < 0 || files->dbf->nRecordLength < 0 || dbfSize < needed)
        fail(DamagedFileError, describe(Fault::TableIncomplete));
    if (records != entities)
        fail(DamagedFileError, describe(Fault::TableRecords, {std::to_string(records), std::to_string(entities)}));

    files->records = entities;
    files->codePage = iconvCodePage(DBFGetCodePage(files->dbf));
    for (int i = 0; i < fields; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        int width = 0, decimals = 0;
        const DBFFieldType type = DBFGetFieldInfo(files->dbf, i, name, &width, &decimals);
        files->names.push_back(toUtf8(name, files->codePage));
        files->types.push_back(type);
    }

    files_ = std::move(files);
    shapeRead_ = false;
    current_ = files_->records > 0 ? 1 : 0;
}

bool ShapefileReader::isOpen() const
{
    return files_ != nullptr;
}

int ShapefileReader::fieldCount() const
{
    return files_ ? static_cast<int>(files_->names.size()) : 0;
}

std::string ShapefileReader::fieldName(int field) const
{
    if (field < 1 || field > fieldCount())
        fail(IndexError, "Subscript out of range");
    return files_->names[static_cast<std::size_t>(field - 1)];
}

void ShapefileReader::requireRecord() const
{
    if (!files_ || current_ < 1 || current_ > files_->records)
        fail(NoCurrentRecordError, describe(Fault::NoCurrentRecord));
}

Cell ShapefileReader::fieldValue(int field) const
{
    if (field < 1 || field > fieldCount())
        fail(IndexError, "Subscript out of range");
    requireRecord();
    const char* raw = DBFReadStringAttribute(files_->dbf, static_cast<int>(current_ - 1), field - 1);
    if (!raw)
        fail(DamagedFileError, describe(Fault::UnreadableValue, {std::to_string(current_)}));
    // Tabs and line ends around a field's text count as blanks here.
    const std::string_view trimmed = PlainText::trimmedOf(raw, " \t\r\n");
    const DBFFieldType type = files_->types[static_cast<std::size_t>(field - 1)];
    if (type == FTInteger || type == FTDouble) {
        // dBase marks a missing number with blanks or asterisks. A number,
        // what nearly every value of such a column is, needs no text.
        if (trimmed.empty() || trimmed[0] == '*')
            return std::monostate{};
        double v = 0;
        if (Vb::tryParseNumber(trimmed, ".", v))
            return v;
        return toUtf8(std::string(trimmed), files_->codePage);
    }
    const std::string text(trimmed);
    switch (type) {
    case FTDate:
        if (text.empty() || text == "00000000")
            return std::monostate{};
        if (text.size() == 8 && allDigits(text)) {
            const int y = std::stoi(text.substr(0, 4));
            const int m = std::stoi(text.substr(4, 2));
            const int d = std::stoi(text.substr(6, 2));
            if (y >= 100 && m >= 1 && m <= 12 && d >= 1 && d <= 31)
                return DateCell{Vb::DateSerial(y, m, d)};
        }
        return toUtf8(text, files_->codePage);
    default:
        if (text.empty())
            return std::monostate{};
        return toUtf8(text, files_->codePage);
    }
}

long ShapefileReader::recordCount() const
{
    return files_ ? files_->records : 0;
}

long ShapefileReader::currentRecord() const
{
    return current_;
}

void ShapefileReader::moveFirst()
{
    current_ = recordCount() > 0 ? 1 : 0;
    shapeRead_ = false;
}

void ShapefileReader::moveNext()
{
    // Past the last record there is no current record until the next move.
    if (current_ <= recordCount())
        ++current_;
    shapeRead_ = false;
}

void ShapefileReader::gotoRecord(long record)
{
    if (record < 1 || record > recordCount())
        fail(IndexError, "Subscript out of range");
    if (record != current_)
        shapeRead_ = false;
    current_ = record;
}

const ShapefileReader::Shape& ShapefileReader::currentShape()
{
    requireRecord();
    if (shapeRead_)
        return *shape_;
    const auto where = [this] { return describe(Fault::AtRecord, {std::to_string(current_)}); };
    SHPObject* object = SHPReadObject(files_->shp, static_cast<int>(current_ - 1));
    if (!object)
        fail(DamagedFileError, describe(Fault::Damaged) + where());
    std::unique_ptr<SHPObject, void (*)(SHPObject*)> guard(object, SHPDestroyObject);
    if (object->nSHPType != SHPT_NULL && !isPolygonType(object->nSHPType))
        fail(IncompatibleError, describe(Fault::NotPolygons) + where());
    const int parts = object->nSHPType == SHPT_NULL ? 0 : object->nParts;
    const int vertices = object->nSHPType == SHPT_NULL ? 0 : object->nVertices;
    if (parts < 0 || vertices < 0 || (parts > 0 && !object->panPartStart) ||
        (vertices > 0 && (!object->padfX || !object->padfY)))
        fail(DamagedFileError, describe(Fault::Damaged) + where());

    // One shape's lists serve every record in turn, so that a walk through
    // the file does not allocate them again for each.
    if (!shape_)
        shape_ = std::make_unique<Shape>();
    Shape* shape = shape_.get();
    shape->vertices.clear();
    shape->parts.clear();
    shape->vertices.reserve(static_cast<std::size_t>(vertices));
    for (int i = 0; i < vertices; ++i) {
        const double x = object->padfX[i];
        const double y = object->padfY[i];
        if (!std::isfinite(x) || !std::isfinite(y))
            fail(DamagedFileError, describe(Fault::InvalidCoordinates) + where());
        if (!isDegrees(x, y))
            failNotDegrees();
        shape->vertices.push_back(GeoPoint{x, y});
    }
    shape->parts.reserve(static_cast<std::size_t>(parts));
    for (int j = 0; j < parts; ++j) {
        const int start = object->panPartStart[j];
        const int end = j + 1 < parts ? object->panPartStart[j + 1] : vertices;
        if (start < 0 || start > vertices || end < start || end > vertices)
            fail(DamagedFileError, describe(Fault::Damaged) + where());
        ShapefilePart part;
        part.firstVertex = start;
        part.lastVertex = end - 1;
        shape->parts.push_back(part);
    }
    RingRoles::markHoles(shape->parts, shape->vertices);
    shapeRead_ = true;
    return *shape;
}

long ShapefileReader::partCount()
{
    return static_cast<long>(currentShape().parts.size());
}

ShapefilePart ShapefileReader::part(long j)
{
    const Shape& shape = currentShape();
    if (j < 1 || j > static_cast<long>(shape.parts.size()))
        fail(IndexError, "Subscript out of range");
    return shape.parts[static_cast<std::size_t>(j - 1)];
}

long ShapefileReader::vertexCount()
{
    return static_cast<long>(currentShape().vertices.size());
}

GeoPoint ShapefileReader::vertex(long index)
{
    const Shape& shape = currentShape();
    if (index < 0 || index >= static_cast<long>(shape.vertices.size()))
        fail(IndexError, "Subscript out of range");
    return shape.vertices[static_cast<std::size_t>(index)];
}
