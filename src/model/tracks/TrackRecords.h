#pragma once

// The records of a track's points, wherever a reader put them: one record
// object per point (RecordList) or the console columns of a work record
// (ConsoleColumns). What both kinds answer is below; a track holds one of the
// two and calls these members on the kind it holds, so that a member of the
// track means the same whatever the source, and a change the track makes
// reaches every point. What only the columns answer (a console record made
// from them, the values a colour is worked out from on any thread, the runs
// their look-ups left off at) is theirs alone.

#include "model/display/Cell.h"
#include "model/tracks/TrackData.h"

#include <concepts>
#include <cstddef>
#include <memory>
#include <vector>

struct ConsoleRow;

template <class Store>
concept TrackRecords = requires(Store& store, const Store& kept, std::size_t i, int col, float value, ConsoleRow& row)
{
    {
        kept.size()
        } -> std::same_as<std::size_t>;
    store.reserve(i);
    // The same records in storage of their exact size, leaving this store
    // empty with its room kept.
    {
        store.takeFitted()
        } -> std::same_as<std::unique_ptr<Store>>;
    // The dose channels the records hold.
    {
        kept.channels()
        } -> std::same_as<int>;

    // Point i's record as it stands, to read: the record itself where one is
    // held, one made from the columns otherwise. Changes go through the
    // members below, which reach the point wherever it is kept.
    {
        kept.pointRecord(i)
        } -> std::same_as<ConstTrackDataPtr>;
    // Every point's, in order.
    {
        kept.records()
        } -> std::same_as<std::vector<ConstTrackDataPtr>>;

    // What the drawing, the hit test and the exports read of point i.
    {
        kept.rate(i)
        } -> std::same_as<float>;
    {
        kept.width(i)
        } -> std::same_as<float>;
    {
        kept.color(i)
        } -> std::same_as<long>;
    {
        kept.cell(i, col)
        } -> std::same_as<Cell>;
    // The values point i's console cells are made from; false, with row as it
    // was, when the point holds no console record.
    {
        kept.consoleRow(i, row)
        } -> std::same_as<bool>;

    // Every point's working width, or alarm bits, at once; point i's speed.
    store.setWidth(value);
    store.clearAlarms();
    store.setSpeed(i, value);
};
