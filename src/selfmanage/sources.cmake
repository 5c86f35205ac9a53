# Self-management: self-update (download, swap, restart and clean-up of the launcher's own
# executable).
ostrel_sources(ostrel_selfmanage selfmanage/self_update.cpp)
