# Self-management: self-update (download, swap, restart and clean-up of the launcher's own
# executable), self-install with shortcuts and the uninstall entry, the full uninstall, and the
# window's hooks for them.
ostrel_sources(ostrel_selfmanage selfmanage/self_update.cpp selfmanage/self_install.cpp selfmanage/full_uninstall.cpp
  selfmanage/hooks.cpp)
