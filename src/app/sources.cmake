# The application object, its page functions, game launch and watch. The window host itself is
# in the ui layer (see sys/sources.cmake), linked only into the launcher and its window tests.
ostrel_sources(ostrel_app app/app.cpp app/ui_state.cpp app/bindings.cpp app/launch.cpp app/window_start.cpp
  app/page.cpp)
