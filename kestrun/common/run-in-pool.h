#pragma once

// Work off the main thread with its answer back on it: one small helper in place of a
// QFutureWatcher written out at each use.

#include <QFutureWatcher>
#include <QObject>
#include <QtConcurrent>

#include <type_traits>
#include <utility>

namespace qCommon {

// Runs `work` on Qt's global thread pool and hands its result to `done` on the thread of
// `context`, unless `context` is gone by then (the watcher is its child, so `done` never
// runs on a deleted object). A work that gave no result hands `fallback`. `work` gets no
// reference to anything on the calling thread: capture plain copies.
template <typename Work, typename Done, typename Result = std::invoke_result_t<Work>>
void runInPool(QObject *context, Work work, Done done, Result fallback = Result())
{
    auto *watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done), fallback = std::move(fallback)]() mutable {
                         const Result result = watcher->future().resultCount() > 0 ? watcher->result() : fallback;
                         watcher->deleteLater();
                         done(result);
                     });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

} // namespace qCommon
