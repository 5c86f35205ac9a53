# The content network, the signed channel document and the game manifest.
ostrel_sources(ostrel_engine channel/cdn.cpp channel/channel.cpp channel/manifest.cpp channel/manifest_tree.cpp)
