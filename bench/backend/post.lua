-- wrk request of bench/backend/run.sh: the game's form POST, optionally on a new connection each time.
wrk.method = "POST"
wrk.body = os.getenv("LUMO_BODY")
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
if os.getenv("LUMO_CLOSE") == "1" then
  wrk.headers["Connection"] = "close"
end
