# Machine profile, graphics suggestion and the game's intro flag.
ostrel_sources(ostrel_engine profile/machine.cpp profile/adapters.cpp profile/suggest.cpp profile/intro_flag.cpp
  WIN profile/machine_win.cpp
  POSIX profile/machine_posix.cpp)
