extends Spatial

# Builds the delivery level of bench_delivery_scene and times it: a VehicleBody truck with four wheels
# driving a circle on throttle 0.7 and wheel 0.3 (the same engine force, speed-dependent steering
# lock, steering rate and top speed as our truck), a KinematicBody player walking its own circle
# with its two detector areas, 30 RigidBody parcels (6 on the truck's bed), the loading area, an
# objective marker, a stop zone and a brake zone. Arguments (after "--"): --frames=F --from=W
# --trace. Prints one line with the mean time of frames W+1 to F.

const MAX_ENGINE_FORCE = 6000.0 # newtons over the two driven wheels
const MAX_BRAKE = 30.0
const MAX_KMH = 70.0
const MAX_STEER_DEG = 35.0
const HIGH_SPEED_STEER_DEG = 9.0
const STEER_SPEED = 2.5 # radians per second
const WALK_SPEED = 3.5
const TURN_SPEED_DEG = 150.0
const THROTTLE = 0.7
const WHEEL = 0.3

var warmup = 180
var target_frames = 1200
var trace = false
var frames = 0
var start_usec = 0
var truck
var player
var parcels = []
var steer = 0.0
var heading = 0.0
var fall_speed = 0.0
var in_brake_zone = 0
var loaded = {} # distinct bodies inside the loading area
var detected = {}
var entered = 0

func _ready():
	for arg in OS.get_cmdline_args():
		if arg.begins_with("--frames="):
			target_frames = int(arg.substr(9, arg.length() - 9))
		elif arg.begins_with("--from="):
			warmup = int(arg.substr(7, arg.length() - 7))
		elif arg == "--trace":
			trace = true
	build()

func shape(node, at, size):
	var s = CollisionShape.new()
	var box = BoxShape.new()
	box.extents = size * 0.5
	s.shape = box
	s.translation = at
	node.add_child(s)

func area(parent, at, size, method):
	var a = Area.new()
	shape(a, Vector3(), size)
	a.translation = at
	a.connect("body_entered", self, method + "_entered")
	a.connect("body_exited", self, method + "_exited")
	parent.add_child(a)
	return a

func build():
	var ground = StaticBody.new()
	shape(ground, Vector3(), Vector3(800, 1, 800))
	ground.translation = Vector3(0, -0.5, 0)
	add_child(ground)

	# The truck: the chassis body at (0, 0.3, 0), its parts in its own frame.
	truck = VehicleBody.new()
	truck.mass = 1500
	truck.translation = Vector3(0, 0.3, 0)
	shape(truck, Vector3(0, 0.85, 0), Vector3(2.4, 0.6, 6.6))
	shape(truck, Vector3(0, 1.8, 2.5), Vector3(2.4, 1.4, 1.6))
	shape(truck, Vector3(-1.15, 1.45, -0.8), Vector3(0.1, 0.6, 5.0))
	shape(truck, Vector3(1.15, 1.45, -0.8), Vector3(0.1, 0.6, 5.0))
	shape(truck, Vector3(0, 1.45, -3.25), Vector3(2.4, 0.6, 0.1))
	var stiffness = 22.0
	for i in range(4):
		var wheel = VehicleWheel.new()
		wheel.translation = Vector3(-1.1 if i % 2 == 0 else 1.1, 0.6, 2.2 if i < 2 else -2.2)
		wheel.use_as_steering = i < 2
		wheel.use_as_traction = i >= 2
		wheel.wheel_radius = 0.5
		wheel.wheel_rest_length = 0.45
		wheel.suspension_stiffness = stiffness
		wheel.damping_compression = 0.3 * 2.0 * sqrt(stiffness)
		wheel.damping_relaxation = 0.45 * 2.0 * sqrt(stiffness)
		wheel.suspension_travel = 0.6
		wheel.suspension_max_force = 200000
		wheel.wheel_friction_slip = 2.5
		wheel.wheel_roll_influence = 0.05
		truck.add_child(wheel)
	add_child(truck)
	area(truck, Vector3(0, 1.3, -1.0), Vector3(2.2, 0.4, 4.0), "_on_loading")

	# The player on foot, its detectors in front of it.
	player = KinematicBody.new()
	shape(player, Vector3(0, 0.85, 0), Vector3(0.6, 1.7, 0.6))
	player.translation = Vector3(-20, 0, 0)
	add_child(player)
	area(player, Vector3(0, 0.9, 0.8), Vector3(1, 1, 1), "_on_detect")
	area(player, Vector3(0, 0.9, 0.8), Vector3(1, 1, 1), "_on_detect")

	for i in range(30):
		var at
		if i < 6:
			at = Vector3(-0.6 + 0.6 * (i % 3), 1.8, -1.0 - (i / 3))
		else:
			at = Vector3(-30.0 + 2.0 * (i % 12), 0.3, 12.0 + 2.0 * (i / 12))
		var parcel = RigidBody.new()
		parcel.mass = 5
		shape(parcel, Vector3(), Vector3(0.5, 0.5, 0.5))
		parcel.translation = at
		add_child(parcel)
		parcels.append(parcel)

	area(self, Vector3(40, 1, 40), Vector3(3, 2, 3), "_on_marker")
	area(self, Vector3(-40, 1, 40), Vector3(6, 3, 6), "_on_stop")
	area(self, Vector3(0, 1, 60), Vector3(20, 3, 20), "_on_brake")

func _on_loading_entered(body):
	loaded[body] = true
func _on_loading_exited(body):
	loaded.erase(body)
func _on_detect_entered(body):
	detected[body] = true
func _on_detect_exited(body):
	detected.erase(body)
func _on_marker_entered(body):
	if body == truck:
		entered += 1
func _on_marker_exited(_body):
	pass
func _on_stop_entered(body):
	if body == truck:
		entered += 1
func _on_stop_exited(_body):
	pass
func _on_brake_entered(body):
	if body == truck:
		in_brake_zone += 1
func _on_brake_exited(body):
	if body == truck:
		in_brake_zone -= 1

func forward_speed():
	return truck.linear_velocity.dot(truck.global_transform.basis.z)

func _physics_process(delta):
	# The truck: the same pedal and wheel as our VehicleController on the same axes.
	var kmh = abs(forward_speed()) * 3.6
	var force = THROTTLE * MAX_ENGINE_FORCE * 0.5
	var brake = 0.0
	if kmh > MAX_KMH and forward_speed() > 0:
		force = 0.0
	if in_brake_zone > 0 and kmh > 50.0:
		force = 0.0
		brake = 0.5 * MAX_BRAKE
	var lock = MAX_STEER_DEG + (HIGH_SPEED_STEER_DEG - MAX_STEER_DEG) * clamp(kmh / MAX_KMH, 0.0, 1.0)
	var target = WHEEL * deg2rad(lock)
	var step = STEER_SPEED * delta
	steer += clamp(target - steer, -step, step)
	truck.engine_force = force
	truck.brake = brake
	truck.steering = steer

	# The player: turns and walks on the same axes, falls under gravity.
	heading += deg2rad(TURN_SPEED_DEG) * WHEEL * delta
	player.rotation = Vector3(0, heading, 0)
	fall_speed = 0.0 if player.is_on_floor() else fall_speed - 9.81 * delta
	var walk = Vector3(sin(heading), 0, cos(heading)) * WALK_SPEED * THROTTLE
	player.move_and_slide(walk + Vector3(0, fall_speed, 0), Vector3.UP)

func _process(_delta):
	frames += 1
	if trace and frames % 60 == 0:
		var p = truck.translation
		var b = player.translation
		print("trace t=%d truck=(%.1f %.1f %.1f) kmh=%.1f player=(%.1f %.1f %.1f)" % [frames / 60, p.x, p.y,
				p.z, abs(forward_speed()) * 3.6, b.x, b.y, b.z])
	if frames == warmup:
		start_usec = OS.get_ticks_usec()
	elif frames == target_frames:
		var elapsed = OS.get_ticks_usec() - start_usec
		var measured = target_frames - warmup
		var awake = 0
		for parcel in parcels:
			if not parcel.sleeping:
				awake += 1
		print("godot frames=%d per_frame_us=%.1f truck_kmh=%.1f awake_parcels=%d" % [measured,
				float(elapsed) / measured, abs(forward_speed()) * 3.6, awake])
		get_tree().quit()
