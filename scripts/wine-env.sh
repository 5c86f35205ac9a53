# Sourced: prepares a private Wine prefix under the given folder and keeps one wineserver
# alive for the run. `wine_env_stop` ends that wineserver.
_wine_state=${1:?wine state folder}
mkdir -p "$_wine_state/home"
export WINEPREFIX="$_wine_state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# The prefix's Desktop points into HOME: keep it inside the state folder.
export HOME="$_wine_state/home"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1 || true
# Wine sets LOCALAPPDATA from this key over the environment's value; tests set their own.
wine reg delete 'HKCU\Volatile Environment' /v LOCALAPPDATA /f >/dev/null 2>&1 || true
wine_env_stop() { wineserver -k >/dev/null 2>&1 || true; }
