extends Spatial

# The calibration scene, twin of bench_physics_scene --probe: a box floating with no gravity at
# 10 m/s and 3 rad/s, one at 0.22 m/s, one spinning at 0.22 rad/s, a box pushed at 5 m/s along the
# ground and one resting on it. Prints the share of speed and spin kept over one second, the step at
# which each slow or resting box falls asleep (-1: awake after 400 steps) and how far the pushed box
# slid. Argument (after "--"): --friction=F gives every body and the ground a material of that
# friction (none: Godot's own).

var steps = 0
var fast
var sliding
var sleepers = []
var asleep = [-1, -1, -1]
var speed30 = 0.0
var spin30 = 0.0
var material = null

func _ready():
	for arg in OS.get_cmdline_args():
		if arg.begins_with("--friction="):
			material = PhysicsMaterial.new()
			material.friction = float(arg.substr(11, arg.length() - 11))
	var ground = StaticBody.new()
	var ground_shape = CollisionShape.new()
	var ground_box = BoxShape.new()
	ground_box.extents = Vector3(500, 0.5, 500)
	ground_shape.shape = ground_box
	ground.add_child(ground_shape)
	ground.translation = Vector3(0, -0.5, 0)
	if material != null:
		ground.physics_material_override = material
	add_child(ground)
	fast = floating(0.0, Vector3(10, 0, 0), Vector3(0, 3, 0))
	sleepers.append(floating(-40.0, Vector3(0.22, 0, 0), Vector3()))
	sleepers.append(floating(40.0, Vector3(), Vector3(0, 0.22, 0)))
	sliding = box(Vector3(20, 0.5, 0))
	sliding.linear_velocity = Vector3(5, 0, 0)
	sleepers.append(box(Vector3(-20, 0.5, 0)))

func box(at):
	var body = RigidBody.new()
	var shape = CollisionShape.new()
	var cube = BoxShape.new()
	cube.extents = Vector3(0.5, 0.5, 0.5)
	shape.shape = cube
	body.add_child(shape)
	body.translation = at
	if material != null:
		body.physics_material_override = material
	add_child(body)
	return body

func floating(x, velocity, spin):
	var body = box(Vector3(x, 50, 0))
	body.gravity_scale = 0
	body.linear_velocity = velocity
	body.angular_velocity = spin
	return body

func _physics_process(_delta):
	steps += 1
	if steps == 30:
		speed30 = fast.linear_velocity.length()
		spin30 = fast.angular_velocity.length()
	elif steps == 90:
		print("probe linear_kept=%.4f angular_kept=%.4f" % [fast.linear_velocity.length() / speed30,
				fast.angular_velocity.length() / spin30])
	for i in range(3):
		if asleep[i] < 0 and sleepers[i].sleeping:
			asleep[i] = steps
	if steps == 400:
		print("probe slow_move_asleep=%d slow_spin_asleep=%d rest_asleep=%d slide_m=%.3f" % [asleep[0],
				asleep[1], asleep[2], sliding.translation.x - 20.0])
		get_tree().quit()
