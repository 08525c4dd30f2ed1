// The cross-promotion package's own singleton bases. They behave exactly as the shared bases
// (game/utils/singleton_mono.h, game/utils/singleton.h), so they are those bases under the
// package's names: SingletonCpro<T>::Instance() finds or creates "[@" + T's name + "]",
// Singleton<T>::Instance() creates the T on first use.
#pragma once

#include "game/utils/singleton.h"
#include "game/utils/singleton_mono.h"

namespace Kestrune::CrossPromotion {

template <class T> using SingletonCpro = Kestrune::Utils::SingletonMono<T>;
template <class T> using Singleton = Kestrune::Utils::Singleton<T>;

} // namespace Kestrune::CrossPromotion
