/*
 * Wraps two Asio thread pools: coroutines are spawned on one, plain jobs are posted to the other,
 * and an exception that escapes a command task or a job is printed and goes no further. Services
 * are also kept in a list, guarded by services_mutex_ together with stopping_, so that join can
 * cancel them; each leaves the list when it ends. join cancels first and then waits for both
 * pools.
 */
#include "shell/ipc/command_runtime.h"

#include <cstdio>
#include <exception>

#include <algorithm>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "platform/app/app.h"

namespace velnor::shell {

CommandRuntime::CommandRuntime(unsigned task_threads, unsigned blocking_threads)
    : tasks_(task_threads), blocking_(blocking_threads) {}

CommandRuntime::~CommandRuntime() { join(); }

void CommandRuntime::spawn(boost::asio::awaitable<void> task) {
  boost::asio::co_spawn(tasks_, std::move(task), [](const std::exception_ptr& error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velnor: a command task ended by an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "velnor: a command task ended by an exception\n");
    }
  });
}

// The strand serialises the service's resumptions with the cancellation, which a signal needs.
struct CommandRuntime::Service {
  explicit Service(boost::asio::thread_pool& pool) : strand(boost::asio::make_strand(pool)) {}
  boost::asio::strand<boost::asio::thread_pool::executor_type> strand;
  boost::asio::cancellation_signal cancel;
};

void CommandRuntime::cancel_service(const std::shared_ptr<Service>& service) {
  // The posted function's own copy of the pointer keeps the signal alive until emit has run, even
  // if the service ends first.
  boost::asio::post(service->strand, [service] { service->cancel.emit(boost::asio::cancellation_type::terminal); });
}

void CommandRuntime::spawn_service(boost::asio::awaitable<void> task, std::function<void()> on_end) {
  auto service = std::make_shared<Service>(tasks_);
  bool stopping = false;
  {
    std::lock_guard lock(services_mutex_);
    services_.push_back(service);
    // Read under the same lock as the insertion: either cancel_services finds the service in the
    // list, or this call sees stopping_ already set and cancels it below. No service can slip
    // between the two.
    stopping = stopping_;
  }
  boost::asio::co_spawn(
      service->strand, std::move(task),
      boost::asio::bind_cancellation_slot(
          service->cancel.slot(), [this, service, on_end = std::move(on_end)](const std::exception_ptr&) {
            {
              std::lock_guard lock(services_mutex_);
              std::erase(services_, service);
            }
            // Runs with the mutex released, so on_end may itself call spawn_service without a
            // deadlock.
            if (on_end) on_end();
          }));
  // Posted after the service's start on its strand: it finds the service at its first await.
  if (stopping) cancel_service(service);
}

void CommandRuntime::cancel_services() {
  std::vector<std::shared_ptr<Service>> running;
  {
    std::lock_guard lock(services_mutex_);
    stopping_ = true;
    running = services_;
  }
  for (auto& service : running) cancel_service(service);
}

void CommandRuntime::post_blocking(std::function<void()> job) {
  boost::asio::post(blocking_, [job = std::move(job)] {
    try {
      job();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "velnor: a blocking job ended by an exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "velnor: a blocking job ended by an exception\n");
    }
  });
}

// A service left uncancelled could keep tasks_.join() waiting without end. The blocking pool is
// joined last because tasks that are still finishing may hand it jobs.
void CommandRuntime::join() {
  cancel_services();
  tasks_.join();
  blocking_.join();
}

void register_runtime(platform::App& app, CommandRuntime& runtime) {
  // An empty owner: the registry points at the runtime and keeps nothing alive.
  app.state.manage(std::shared_ptr<CommandRuntime>(std::shared_ptr<void>(), &runtime));
}

CommandRuntime* registered_runtime(const platform::App& app) { return app.state.get<CommandRuntime>().get(); }

}  // namespace velnor::shell
