/*
 * Presents a CefPullStream as a GInputStream, so GIO code can read from it. A synchronous read
 * calls the reader directly; an asynchronous one first takes bytes that are ready and otherwise
 * runs the same PullRead on a worker thread. Both get the reader through ReaderOf, and closing the
 * stream empties that shared slot.
 */
#include "engine/pull_input_stream.h"

#include <limits>
#include <mutex>

namespace engine {
namespace {

// GObject allocates this as plain memory and runs no C++ constructors, so the C++ members are
// pointers, made in init and deleted in finalize. The parent must stay the first field for the
// casts to work.
struct VelmoraPullStream {
  GInputStream parent;
  // Guarded by lock: GIO may close on one thread while a read ends on another.
  std::mutex* lock;
  CefRefPtr<CefPullStream>* reader;
};

struct VelmoraPullStreamClass {
  GInputStreamClass parent_class;
};

GType velmora_pull_stream_get_type();
G_DEFINE_TYPE(VelmoraPullStream, velmora_pull_stream, G_TYPE_INPUT_STREAM)

VelmoraPullStream* AsPull(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, velmora_pull_stream_get_type(), VelmoraPullStream);
}

// Returns a counted copy, so a read under way keeps its reader alive when PullClose empties the
// slot, and the lock is not held during the read.
CefRefPtr<CefPullStream> ReaderOf(VelmoraPullStream* self) {
  std::lock_guard<std::mutex> hold(*self->lock);
  return *self->reader;
}

gssize PullRead(GInputStream* stream,
                void* buffer,
                gsize count,
                GCancellable* cancellable,
                GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error))
    return -1;
  CefRefPtr<CefPullStream> reader = ReaderOf(AsPull(stream));
  // A closed stream has no reader and reads as ended.
  if (!reader || count == 0)
    return 0;
  // The result is signed, so a larger count could not be reported.
  count = std::min<gsize>(count, std::numeric_limits<gssize>::max());
  const size_t n = reader->Read(buffer, 1, count);
  // Zero bytes count as the end only if the reader agrees; otherwise the data broke off early and
  // the caller gets an error instead of a short but seemingly complete resource.
  if (n == 0 && !reader->Eof()) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_INVALID_DATA, "The resource is damaged");
    return -1;
  }
  return static_cast<gssize>(n);
}

struct ReadArgs {
  void* buffer;
  gsize count;
};

void ReadInThread(GTask* task, gpointer source, gpointer data, GCancellable* cancellable) {
  auto* args = static_cast<ReadArgs*>(data);
  GError* error = nullptr;
  const gssize n = PullRead(G_INPUT_STREAM(source), args->buffer, args->count, cancellable, &error);
  // The task takes ownership of the error, so it is not freed here.
  if (n < 0)
    g_task_return_error(task, error);
  else
    g_task_return_int(task, n);
}

void PullReadAsync(GInputStream* stream,
                   void* buffer,
                   gsize count,
                   int io_priority,
                   GCancellable* cancellable,
                   GAsyncReadyCallback callback,
                   gpointer user_data) {
  GTask* task = g_task_new(stream, cancellable, callback, user_data);
  g_task_set_priority(task, io_priority);
  // Bytes produced already cost no trip to a worker thread.
  if (CefRefPtr<CefPullStream> reader = ReaderOf(AsPull(stream)); reader && count > 0) {
    const size_t n = reader->ReadAvailable(buffer, count);
    if (n > 0) {
      g_task_return_int(task, static_cast<gssize>(n));
      // Drops only this function's reference; the task keeps itself alive until its callback has
      // run.
      g_object_unref(task);
      return;
    }
  }
  // The task owns the arguments and deletes them, but the buffer remains the caller's and must
  // last until the read finishes.
  g_task_set_task_data(task, new ReadArgs{buffer, count},
                       [](gpointer data) { delete static_cast<ReadArgs*>(data); });
  g_task_run_in_thread(task, ReadInThread);
  g_object_unref(task);
}

gssize PullReadFinish(GInputStream* /*stream*/, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean PullClose(GInputStream* stream, GCancellable* /*cancellable*/, GError** /*error*/) {
  VelmoraPullStream* self = AsPull(stream);
  // Declared outside the locked block, so that if this is the last reference, the reader is
  // destroyed after the lock is released.
  CefRefPtr<CefPullStream> released;
  {
    std::lock_guard<std::mutex> hold(*self->lock);
    released.swap(*self->reader);
  }
  return TRUE;
}

void PullFinalize(GObject* object) {
  VelmoraPullStream* self = AsPull(object);
  delete self->reader;
  delete self->lock;
  G_OBJECT_CLASS(velmora_pull_stream_parent_class)->finalize(object);
}

void velmora_pull_stream_init(VelmoraPullStream* self) {
  self->lock = new std::mutex;
  self->reader = new CefRefPtr<CefPullStream>;
}

void velmora_pull_stream_class_init(VelmoraPullStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = PullFinalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = PullRead;
  G_INPUT_STREAM_CLASS(klass)->close_fn = PullClose;
  G_INPUT_STREAM_CLASS(klass)->read_async = PullReadAsync;
  G_INPUT_STREAM_CLASS(klass)->read_finish = PullReadFinish;
}

}  // namespace

// The caller owns the returned stream. The slot is filled without the lock because no other thread
// can know the stream yet.
GInputStream* NewPullInputStream(CefRefPtr<CefPullStream> reader) {
  auto* stream =
      static_cast<VelmoraPullStream*>(g_object_new(velmora_pull_stream_get_type(), nullptr));
  *stream->reader = std::move(reader);
  return G_INPUT_STREAM(stream);
}

}  // namespace engine
