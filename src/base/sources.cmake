# Errors, cancellation, logging, JSON, text formatting and path rules.
ostrel_sources(ostrel_version base/version.cpp)
ostrel_sources(ostrel_base base/error.cpp base/text.cpp base/context.cpp base/log.cpp base/json.cpp base/paths.cpp)
