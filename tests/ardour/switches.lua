-- Plays QUAREL EQ in Ardour, headless (ardour-lua, dummy backend): two tracks monitor a sine input, each through
-- an instance of the plug-in, and two more record what they play, while OVERSAMPLING and PHASE are switched.
-- The first instance's first change is OVERSAMPLING, the second's is PHASE.
-- arg[1]: the session folder to create. Prints "switch <instance> <what> <seconds>" for each change and
-- "latency <instance> <samples>" as Ardour has it a second later.
local folder = arg[1]

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave")
assert (create_session (folder, "switches", 48000), "no session")

local function newTrack (name)
    return Session:new_audio_track (2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end

local function parameterIndex (plugin, label)
    local inner = plugin:to_insert ():plugin (0)
    for i = 0, inner:parameter_count () - 1 do
        local _, t = inner:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
        if t[2].label == label then
            return i
        end
    end
    error ("no parameter " .. label)
end

-- Instance k plays on track "eq<k>", recorded by track "rec<k>".
local plugins = {}
for k = 1, 2 do
    local eq, rec = newTrack ("eq" .. k), newTrack ("rec" .. k)
    local plugin = ARDOUR.LuaAPI.new_plugin (Session, "QUAREL EQ", ARDOUR.PluginType.VST3, "")
    assert (not plugin:isnil (), "QUAREL EQ was not found")
    eq:add_processor_by_index (plugin, 0, nil, true)
    eq:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
    rec:input ():disconnect_all (nil)
    for c = 0, 1 do
        rec:input ():audio (c):connect (eq:output ():audio (c):name ())
    end
    rec:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
    plugins[k] = { plugin = plugin, Oversampling = parameterIndex (plugin, "Oversampling"), Phase = parameterIndex (plugin, "Phase") }
end

local steps = {
    { 1, "Oversampling", 1.0 }, { 2, "Phase", 1.0 }, { 1, "Oversampling", 0.0 }, { 2, "Phase", 0.0 },
    { 1, "Phase", 1.0 }, { 2, "Oversampling", 1.0 }, { 1, "Phase", 0.0 }, { 2, "Oversampling", 0.0 },
    { 1, "Oversampling", 1.0 }, { 2, "Phase", 1.0 },
}

Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (1.0)
for _, step in ipairs (steps) do
    local p = plugins[step[1]]
    ARDOUR.LuaAPI.set_processor_param (p.plugin, p[step[2]], step[3])
    print (string.format ("switch %d %s %.3f", step[1], step[2], Session:transport_sample () / 48000.0))
    sleep (1.0)
    print (string.format ("latency %d %d", step[1], p.plugin:signal_latency ()))
end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (1.0)
Session:save_state ("", false, false, false, false, false)
