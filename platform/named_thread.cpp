#include "platform/named_thread.h"

#include <pthread.h>

#include <string>

namespace norvane {

void NameThisThread(std::string_view name) {
  const std::string cut(name.substr(0, kThreadNameBytes));
  // A thread without its name works as well; nothing to tell.
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace norvane
